unit Données;
interface
type { café} TCafé = class end; TStraße = class(TCafé) end;
const S = 'déjà'; //  undefined

implementation
end.

unit G;
interface
type { †–î}: TOld = class end; } Tî„e = class end;
implementation
end.

unit L;
interface
type TA = class(L.TB) end; TB = class(L.TA) end;
implementation
end.

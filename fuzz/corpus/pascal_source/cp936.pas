unit P;
interface
type { ×¢ÊÍ} TÀà = class(T´°Ìå) end; T´°Ìå = class end;
implementation
end.

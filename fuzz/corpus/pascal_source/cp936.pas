unit P;
interface
type { °} TFake = class end; } TÀà = class(T´°Ìå) end; T´°Ìå = class end;
implementation
end.

unit K;
interface
uses A, B in 'b.pas', System.Classes;
implementation
procedure P;
begin
  case X of 1: begin end; end;
  try asm mov eax, 1 end; finally end;
end;
type TLate = class(TA) end;
end.

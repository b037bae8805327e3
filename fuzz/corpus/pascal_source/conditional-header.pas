unit H;
interface
type
  TBase = class end;
{$IFDEF ONE}
  TThing = class(TBase)
{$ELSE}
  TThing = class(TOther)
{$ENDIF}
    procedure P;
  end;
  TOther = class(TThing) end;
implementation
end.

unit N;
interface
type
  TOuter = class
  public type
    TInner = class end;
    TSecond = class(TInner)
    strict private type
      TDeep = class end;
    end;
  private
    F: Integer;
  end;
  TInner = class(TOuter.TInner) end;
implementation
end.

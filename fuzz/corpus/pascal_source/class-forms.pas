unit A;
interface
type
  TBase = class end;
  TTwo = class(TBase, IOne) end;
  TAbstract = class abstract(TBase) end;
  TPacked = packed class sealed(TBase) end;
  EShort = class(Classes.TComponent);
  TForward = class;
  TMeta = class of TBase;
  TJava = class external 'java.lang' name 'Object' end;
implementation
end.

unit X;
interface
type
  THelper = class helper for TBase end;
  TTypeHelper = type helper for Integer end;
  IThing = interface(IUnknown) ['{0}'] procedure P; end;
  TRec = record A: Integer; case B: Byte of 1: (C: Byte); end;
  TOld = object procedure P; end;
  TEvent = procedure of object;
  TObjC = objcclass external (NSObject) end;
  TBase = class end;
implementation
end.

unit G;
interface
type
  TEnumerable<T> = class end;
  TList<T> = class(TEnumerable<T>) end;
  generic TFpList<T> = class(specialize TEnumerable<T>) end;
  TPair<K, V: class; W> = class(TList<TPair<K, V>>) end;
  TInts = class(TMissing<Integer, string>) end;
implementation
end.

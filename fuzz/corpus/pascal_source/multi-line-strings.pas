unit M;
interface
const S = '''
  TFake = class(TBase)
  ''';
  F = '''''
  '''
  ''''';
  G = '''abc'; H = ''''
;
type TReal = class end;
const U = '''
  TTail = class end;
implementation
end.

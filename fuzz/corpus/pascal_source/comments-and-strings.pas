unit C;
interface
type
  { TBrace = class end; }
  (* TParen = class end; { *)
  // TSlash = class end;
  {$DEFINE X}{$I+}{$I %DATE%}
  TReal = class end;
const S = 'it''s TStr = class end;'; C = #13#$0A;
  T&End = class(&Begin) end;
  { unclosed
implementation
end.

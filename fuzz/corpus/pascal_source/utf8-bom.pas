unit 单元;
interface
type T类 = class end; // 注}
implementation
end.

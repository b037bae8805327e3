/*
 * Tells which branches of a Pascal source's conditional directives a given compiler would take.
 * Apply splits a directive into name and argument and keeps a stack of open blocks beside the list
 * of depths at which the current branch is skipped. IF and ELSEIF arguments go through a
 * recursive-descent reader, which asks back for Defined(X) and otherwise sees only the version
 * numbers of the chosen compiler. The symbol set is shared state that DEFINE, UNDEF and MODE
 * change as reading goes on, so directives must be applied in source order.
 */
#include "ConditionalCompilation.h"

#include <charconv>
#include <map>

#include "Cp936.h"

namespace core::scan {

namespace {

bool IsNameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// "IFDEF" and " FPC" of "IFDEF FPC", the name case folded.
std::pair<std::string, std::string_view> SplitDirective(std::string_view body) {
    // A body that starts with any other byte, even a blank, gives an empty name, which matches no
    // directive.
    std::size_t end = 0;
    while (end < body.size() && IsNameChar(body[end])) ++end;
    return {FoldCase(body.substr(0, end)), body.substr(end)};
}

// The first name of a directive's argument: "FPC" of " FPC some comment".
std::string FirstName(std::string_view argument) {
    argument = Trim(argument);
    std::size_t end = 0;
    while (end < argument.size() && IsNameChar(argument[end])) ++end;
    return FoldCase(argument.substr(0, end));
}

// A value of an {$IF} expression: a truth, a number, or something the
// scanner does not know (a constant, SizeOf, Declared), which holds nowhere.
struct Value {
    enum class Kind { Truth, Number, Unknown } Type = Kind::Unknown;
    double Number = 0;

    static Value Truth(bool holds) { return {Kind::Truth, holds ? 1.0 : 0.0}; }
    // A bare number does not hold, even 1: only comparisons, Defined and the logical operators
    // yield a truth.
    bool Holds() const { return Type == Kind::Truth && Number != 0; }
};

// Reads an {$IF} expression: NOT, AND, OR, parentheses, Defined(X) and the
// comparison of numbers and the compiler's version constants.
class ExpressionReader {
  public:
    ExpressionReader(std::string_view text, const CompilerSymbols& symbols,
                     const ConditionalCompilation& conditions)
        : m_text(text), m_symbols(symbols), m_conditions(conditions) {}

    // Text left over after a complete expression is ignored.
    bool Read() { return Or().Holds(); }

  private:
    // The next word, number or operator, without moving past it.
    std::string_view Peek() {
        while (m_pos < m_text.size() &&
               (m_text[m_pos] == ' ' || (m_text[m_pos] >= '\t' && m_text[m_pos] <= '\r')))
            ++m_pos;
        if (m_pos == m_text.size()) return {};
        std::size_t end = m_pos;
        // The dot belongs to the token, so "36.0" and "System.Foo" are each read as one.
        if (IsNameChar(m_text[end]) || m_text[end] == '.') {
            while (end < m_text.size() && (IsNameChar(m_text[end]) || m_text[end] == '.')) ++end;
        } else if ((m_text[end] == '<' || m_text[end] == '>') && end + 1 < m_text.size() &&
                   (m_text[end + 1] == '=' || m_text.substr(end, 2) == "<>")) {
            end += 2;
        } else {
            // Any other byte is a token by itself, so each Take moves on until the text ends.
            ++end;
        }
        return m_text.substr(m_pos, end - m_pos);
    }
    std::string_view Take() {
        const std::string_view token = Peek();
        m_pos += token.size();
        return token;
    }
    bool TakeWord(std::string_view folded) {
        // The whole token is compared, so "ORDER" is not taken for "OR".
        if (FoldCase(Peek()) != folded) return false;
        Take();
        return true;
    }

    // OR binds loosest, then AND, then NOT, and comparisons tightest: "NOT Defined(FPC) AND
    // CompilerVersion >= 30" is read as (NOT Defined(FPC)) AND (CompilerVersion >= 30).
    Value Or() {
        Value value = And();
        while (TakeWord("OR")) {
            // Read before the two sides are combined: called inside the ||, And() would be skipped
            // when the left side holds, and its text would be left unread.
            const Value right = And();
            value = Value::Truth(value.Holds() || right.Holds());
        }
        // Without an OR the value keeps its kind, so a number in parentheses can still be
        // compared: "(CompilerVersion) >= 30".
        return value;
    }
    Value And() {
        Value value = Not();
        while (TakeWord("AND")) {
            const Value right = Not();
            value = Value::Truth(value.Holds() && right.Holds());
        }
        return value;
    }
    Value Not() {
        // NOT after NOT is counted, not read by a call each, which a long run
        // would take the stack for.
        bool negated = false;
        while (TakeWord("NOT")) negated = !negated;
        const Value value = Comparison();
        // A value that does not hold is turned into a truth by NOT, unknown ones included: "NOT
        // Declared(X)" holds.
        return negated ? Value::Truth(!value.Holds()) : value;
    }
    Value Comparison() {
        const Value left = Primary();
        const std::string_view op = Peek();
        if (op != "=" && op != "<>" && op != "<" && op != ">" && op != "<=" && op != ">=")
            return left;
        Take();
        const Value right = Primary();
        // With an operand that is no number, every comparison fails, "<>" as well as "=".
        if (left.Type != Value::Kind::Number || right.Type != Value::Kind::Number)
            return Value::Truth(false);
        const double a = left.Number, b = right.Number;
        return Value::Truth(op == "="    ? a == b
                            : op == "<>" ? a != b
                            : op == "<"  ? a < b
                            : op == ">"  ? a > b
                            : op == "<=" ? a <= b
                                         : a >= b);
    }
    Value Primary() {
        const std::string_view token = Take();
        if (token.empty()) return {};
        if (token == "(") {
            // Deeper than real expressions go, nesting holds nowhere, and the
            // rest is not read: each level takes the stack.
            if (++m_nesting > kMaxNesting) {
                // At the end of the text the callers find no further operator or parenthesis, so
                // all open levels return at once.
                m_pos = m_text.size();
                return {};
            }
            const Value value = Or();
            --m_nesting;
            // A missing ")" is tolerated; the value read so far stands.
            if (Peek() == ")") Take();
            return value;
        }
        const std::string word = FoldCase(token);
        if (word == "DEFINED" && Peek() == "(") {
            Take();
            const std::string name = FoldCase(Take());
            if (Peek() == ")") Take();
            return Value::Truth(m_conditions.IsDefinedSymbol(name));
        }
        if (token[0] >= '0' && token[0] <= '9') {
            double number = 0;
            const auto [end, error] =
                std::from_chars(token.data(), token.data() + token.size(), number);
            // The token must be a number to its last byte: "3.2.2" stops at the second dot and
            // stays unknown.
            if (error == std::errc() && end == token.data() + token.size())
                return {Value::Kind::Number, number};
            return {};
        }
        // A version of 0 means the compiler lacks the constant. It is then unknown, so with the
        // Free Pascal symbols both "CompilerVersion >= 30" and "CompilerVersion < 30" fail.
        if ((word == "COMPILERVERSION" || word == "RTLVERSION") && m_symbols.CompilerVersion)
            return {Value::Kind::Number, m_symbols.CompilerVersion};
        if (word == "FPC_FULLVERSION" && m_symbols.FpcFullVersion)
            return {Value::Kind::Number, m_symbols.FpcFullVersion};
        // Declared(X), SizeOf(T), a constant: the arguments are passed over.
        if (Peek() == "(") {
            // Without this, the reading would stop at the "(" and lose the rest: in "Declared(X)
            // OR Defined(FPC)" the OR would never be seen. The check for an empty token ends an
            // unclosed list.
            for (int depth = 0; !Peek().empty();) {
                const std::string_view inner = Take();
                if (inner == "(") ++depth;
                if (inner == ")" && --depth == 0) break;
            }
        }
        return {};
    }

    static constexpr int kMaxNesting = 64;

    std::string_view m_text;
    std::size_t m_pos = 0;
    int m_nesting = 0;
    const CompilerSymbols& m_symbols;
    const ConditionalCompilation& m_conditions;
};

}  // namespace

// The version is written as one number, 30202 for 3.2.2, so "FPC_FULLVERSION >= 30000" holds.
CompilerSymbols CompilerSymbols::FreePascal() {
    // FPC_FULLVERSION is a macro, and so defined too.
    return {{"FPC", "VER3", "VER3_2", "VER3_2_2", "UNIX", "LINUX", "CPU64", "CPUX86_64", "CPUAMD64",
             "ENDIAN_LITTLE", "FPC_FULLVERSION"},
            0,
            30202};
}

CompilerSymbols CompilerSymbols::Delphi() {
    return {{"MSWINDOWS", "WIN64", "CPUX64", "CPU64BITS", "CONDITIONALEXPRESSIONS", "VER360",
             "UNICODE", "DCC", "NATIVECODE", "ASSEMBLER"},
            36,
            0};
}

void CompilerSymbols::Adjust(const std::vector<std::string>& define,
                             const std::vector<std::string>& undefine) {
    for (const std::string& name : define) Defined.insert(FoldCase(name));
    // A name in both lists ends up undefined. Only the set changes: removing FPC_FULLVERSION makes
    // Defined fail, but comparisons still use its number.
    for (const std::string& name : undefine) Defined.erase(FoldCase(name));
}

// The caller must fold the name first, as the set holds upper case only: "fpc" is not found where
// "FPC" is.
bool ConditionalCompilation::IsDefinedSymbol(std::string_view foldedName) const {
    return m_symbols.Defined.contains(std::string(foldedName));
}

void ConditionalCompilation::Push(bool holds) {
    m_blocks.push_back({holds, holds});
    // Depths count from 1 and include the block just pushed, so this must follow the push.
    if (!holds) m_skippedDepths.push_back(Depth());
}

// The innermost block's branch changes: it is the deepest, so that it is the
// last of the skipped depths when it is one of them.
void ConditionalCompilation::SetBranch(bool holds) {
    Block& block = m_blocks.back();
    // Only a change of branch touches the list. For a failed IFDEF at depth 1 it holds 1; an ELSE
    // that is taken removes it, and a later change back would add it again.
    if (block.Branch && !holds) m_skippedDepths.push_back(Depth());
    if (!block.Branch && holds) m_skippedDepths.pop_back();
    block.Branch = holds;
    // Once set, this stays set, so that no later ELSEIF or ELSE of the block is taken as well.
    block.Decided = block.Decided || holds;
}

void ConditionalCompilation::Pop() {
    // The block's skipped depth must go with it, and is looked at while the block is still there;
    // a depth left behind would mark the text after the block as skipped.
    if (!m_blocks.back().Branch) m_skippedDepths.pop_back();
    m_blocks.pop_back();
}

bool ConditionalCompilation::Holds(std::string_view expression) const {
    return ExpressionReader(expression, m_symbols, *this).Read();
}

// Blocks are opened, switched and closed even in skipped text, so that each ENDIF meets its own
// opening; symbols change only where the text is taken. A block that holds inside a skipped one
// adds no depth, and the outer depth keeps Taken false.
void ConditionalCompilation::Apply(std::string_view body) {
    const auto [name, argument] = SplitDirective(body);
    if (name == "IFDEF") {
        Push(IsDefinedSymbol(FirstName(argument)));
    } else if (name == "IFNDEF") {
        Push(!IsDefinedSymbol(FirstName(argument)));
    } else if (name == "IF") {
        Push(Holds(argument));
    } else if (name == "IFOPT") {
        // The block stays undecided, so a following ELSE is taken.
        Push(false);  // the options are the project's, which the scan does not see
    } else if (name == "ELSEIF" && !m_blocks.empty()) {
        // Once a branch was taken, the expression is not even read.
        SetBranch(!m_blocks.back().Decided && Holds(argument));
    } else if (name == "ELSE" && !m_blocks.empty()) {
        SetBranch(!m_blocks.back().Decided);
    } else if ((name == "ENDIF" || name == "IFEND") && !m_blocks.empty()) {
        // Either word closes any kind of block; one with no block open changes nothing.
        Pop();
    } else if (name == "DEFINE" && Taken()) {
        m_symbols.Defined.insert(FirstName(argument));
    } else if (name == "UNDEF" && Taken()) {
        m_symbols.Defined.erase(FirstName(argument));
    } else if (name == "MODE" && Taken()) {
        m_symbols.Defined.insert("FPC_" + FirstName(argument));  // FPC_OBJFPC, FPC_DELPHI
    }
}

// The names must keep in step with those Apply handles: LexedFile stores only directives whose
// kind is not Other, so a name added to Apply alone would never reach it from there.
DirectiveKind DirectiveKindOf(std::string_view body) {
    using enum DirectiveKind;
    static const std::map<std::string, DirectiveKind> kKinds = {
        {"IFDEF", Opens},        {"IFNDEF", Opens},     {"IF", Opens},     {"IFOPT", Opens},
        {"ELSEIF", OtherBranch}, {"ELSE", OtherBranch}, {"ENDIF", Closes}, {"IFEND", Closes},
        {"DEFINE", Symbol},      {"UNDEF", Symbol},     {"MODE", Mode}};
    const auto kind = kKinds.find(SplitDirective(body).first);
    return kind == kKinds.end() ? Other : kind->second;
}

}  // namespace core::scan

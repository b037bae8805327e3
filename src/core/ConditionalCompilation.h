#pragma once

#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace core::scan {

// The symbols a compiler starts a unit with, and the user's changes to them.
struct CompilerSymbols {
    std::set<std::string> Defined;  // case folded
    double CompilerVersion = 0;     // with RTLVersion, Delphi's; 0 for Free Pascal
    double FpcFullVersion = 0;      // 0 for Delphi

    // Free Pascal 3.2.2 on 64-bit Linux, and Delphi 12 on 64-bit Windows:
    // the compilers the sources are most likely written for.
    static CompilerSymbols FreePascal();
    static CompilerSymbols Delphi();
    // Adds `define` and then removes `undefine`, names in any case.
    void Adjust(const std::vector<std::string>& define, const std::vector<std::string>& undefine);
};

// The branches of conditional compilation a reading is in, as the compiler
// would take them: every branch is still read, but where branches disagree
// the one taken wins.
class ConditionalCompilation {
  public:
    explicit ConditionalCompilation(CompilerSymbols symbols) : m_symbols(std::move(symbols)) {}

    // Follows the directive whose body, without "{$", is `body` ("IFDEF FPC",
    // "DEFINE X"); any directive other than those of conditional compilation
    // and symbols changes nothing.
    void Apply(std::string_view body);

    // Whether the compiler reads the text here.
    bool Taken() const { return DeepestSkip() == 0; }
    // How many conditional blocks the text here is in.
    int Depth() const { return static_cast<int>(m_blocks.size()); }
    // The depth of the innermost block whose branch here is not taken; 0 when
    // every branch is. Text at depth D is taken relative to a declaration
    // at depth D' when this is at most D': its own branches, below D', are.
    int DeepestSkip() const { return m_skippedDepths.empty() ? 0 : m_skippedDepths.back(); }

    // Whether an {$IF} or {$ELSEIF} expression holds.
    bool Holds(std::string_view expression) const;
    bool IsDefinedSymbol(std::string_view foldedName) const;

  private:
    struct Block {
        bool Branch;   // whether the branch read now is the one taken
        bool Decided;  // whether this or an earlier branch was taken
    };

    void Push(bool holds);
    void SetBranch(bool holds);
    void Pop();

    CompilerSymbols m_symbols;
    std::vector<Block> m_blocks;
    // The depths of the blocks whose branch read now is not taken, the
    // innermost last: how deep the text is skipped, told at once.
    std::vector<int> m_skippedDepths;
};

// What a directive body, without "{$", does to conditional compilation.
enum class DirectiveKind {
    Opens,        // IFDEF, IFNDEF, IF, IFOPT
    OtherBranch,  // ELSE, ELSEIF
    Closes,       // ENDIF, IFEND
    Symbol,       // DEFINE, UNDEF
    Mode,         // MODE, Free Pascal's alone
    Other,        // nothing: $H+, $R *.res and the rest
};
DirectiveKind DirectiveKindOf(std::string_view body);

}  // namespace core::scan

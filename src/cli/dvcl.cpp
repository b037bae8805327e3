// dvcl: the tree file from the command line.
#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/BranchExport.h"
#include "core/ClassLocator.h"
#include "core/Cp936.h"
#include "core/Error.h"
#include "core/FileBytes.h"
#include "core/Search.h"
#include "core/SourceMerge.h"
#include "core/SourceScan.h"
#include "core/TreeFile.h"
#include "core/TreeText.h"
#include "core/UpdateLock.h"
#include "graph/FamilyDiagram.h"
#include "graph/GraphvizLayout.h"

namespace {

using Args = std::vector<std::string>;

// What a command returns when its arguments do not fit its usage.
constexpr int kWrongArguments = -1;

// A failure as dvcl prints it after "dvcl: ".
class Failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The core's message with the detail that the window leaves out:
// "error (incorrect header check)".
std::string Explained(std::string_view message, const core::Error& error) {
    std::string text(message);
    if (!error.Detail().empty()) text += " (" + error.Detail() + ")";
    return text;
}

// "FILE: MESSAGE", the file as the user gave it; a message that ends with
// the file's name ("Cannot open file NAME") leaves it out, so that the file
// is named once.
Failure FailureOn(const std::string& file, const core::Error& error) {
    return Failure(file + ": " + Explained(error.WithoutFileName(), error));
}

// Runs a step on one file, so that its failure names the file.
template <typename Step>
auto OnFile(const std::string& file, Step step) -> decltype(step()) {
    try {
        return step();
    } catch (const core::Error& error) {
        throw FailureOn(file, error);
    }
}

// Named in failures as files are.
const std::string kStandardInput = "standard input";
const std::string kStandardOutput = "standard output";

// A tree file whose extension block cannot be read still loads, with the
// names its records hold; the user is told, as a warning.
core::ClassTree Load(const std::string& fileName) {
    return OnFile(fileName, [&] {
        core::ClassTree tree;
        core::FileState state;
        core::NoProgress progress;
        const std::string problem = core::LoadTreeFile(tree, state, fileName, progress);
        if (!problem.empty())
            std::fprintf(stderr,
                         "dvcl: %s: warning: the whole names and source locations after the "
                         "tree cannot be read (%s); the names its records hold are shown\n",
                         fileName.c_str(), problem.c_str());
        return tree;
    });
}

// A full disk behind stdout fails like any other write: with the writer's
// message, and without writing on into the void.
void WriteOut(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        throw FailureOn(kStandardOutput, core::StreamWriteError(core::SystemReason()));
}

// What stdio still holds is written only now, so its failure shows only here.
void FlushOut() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw FailureOn(kStandardOutput, core::StreamWriteError(core::SystemReason()));
}

int Check(const Args& args) {
    if (args.size() != 1) return kWrongArguments;
    WriteOut(std::to_string(Load(args[0]).NodeCount()) + " nodes\n");
    return 0;
}

int Show(const Args& args) {
    const bool locations = !args.empty() && args[0] == "--locations";
    if (args.size() != (locations ? 2u : 1u)) return kWrongArguments;
    core::WriteTreeOutline(Load(args.back()), [&](core::TreeNode node, std::string_view line) {
        const core::SourceLocation location = node->Location();
        if (!locations || !location) return WriteOut(core::Cp936ToUtf8(line));
        line.remove_suffix(1);
        // The path is a file name's own bytes, not code page 936.
        WriteOut(core::Cp936ToUtf8(line) + "\t" + std::string(location.File) + ":" +
                 std::to_string(location.Line) + "\n");
    });
    return 0;
}

// Like grep, exits 1 when nothing matches, so that scripts can tell.
// The positions of the nodes whose captions contain the text, in tree order,
// or with --rank every match of the locator's, best first.
int Find(const Args& args) {
    const bool ranked = !args.empty() && args[0] == "--rank";
    if (args.size() != (ranked ? 3u : 2u)) return kWrongArguments;
    const core::ClassTree tree = Load(args[ranked ? 1 : 0]);
    const std::string text = core::Utf8ToCp936(args.back());
    std::vector<int> hits;
    if (ranked) {
        for (const core::LocatorHit& hit : core::LocateEveryClass(tree, text))
            hits.push_back(hit.Position);
    } else {
        hits = core::FindEveryCaption(tree, text);
    }
    for (const int position : hits)
        WriteOut(std::to_string(position) + "\t" +
                 core::Cp936ToUtf8(core::NodePath(tree.NodeAt(position))) + "\n");
    return hits.empty() ? 1 : 0;
}

// Input of no stated size stops here: past this it could not become a tree
// file anyway, and it would otherwise be read until memory runs out.
constexpr std::uint64_t kMaxImportBytes = std::uint64_t(4) << 30;

// The rest of the stream; nothing when reading fails, errno telling why.
// Throws once the text passes kMaxImportBytes or holds more lines than a tree
// file holds nodes.
std::optional<std::string> ReadAll(std::FILE* stream, const std::string& name) {
    std::string text;
    std::uint64_t lines = 0;
    char buffer[1 << 16];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream)) {
        lines += static_cast<std::uint64_t>(std::count(buffer, buffer + got, '\n'));
        if (lines > static_cast<std::uint64_t>(core::kMaxTreeFileNodes))
            throw Failure(name + ": more than " + std::to_string(core::kMaxTreeFileNodes) +
                          " lines, the most nodes a tree file holds");
        if (text.size() + got > kMaxImportBytes) throw Failure(name + ": more than 4 GiB of text");
        text.append(buffer, got);
    }
    if (std::ferror(stream)) return std::nullopt;
    return text;
}

// Standard input is read from the descriptor the shell gave: reopening
// /dev/stdin by name fails on a socket and starts a redirected file over from
// its beginning. A named file may be a pipe (`dvcl import /dev/stdin OUT`):
// the user named it, and waiting for it is what was asked. A regular file is
// read no further than the size it states.
std::string ReadImportText(const std::string& path) {
    if (path == "-") {
        std::optional<std::string> text = ReadAll(stdin, kStandardInput);
        if (!text) throw FailureOn(kStandardInput, core::StreamReadError(core::SystemReason()));
        return std::move(*text);
    }
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
        return OnFile(path, [&] { return core::ReadFileBytes(path); });
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"),
                                                               std::fclose);
    std::optional<std::string> text;
    if (file) text = ReadAll(file.get(), path);
    if (!text) throw FailureOn(path, core::CannotOpenFile(path, core::SystemReason()));
    return std::move(*text);
}

int Import(const Args& args) {
    const bool utf8 = !args.empty() && args[0] == "--utf8";
    const Args files(args.begin() + (utf8 ? 1 : 0), args.end());
    if (files.size() != 2) return kWrongArguments;
    std::string text = ReadImportText(files[0]);
    if (utf8) {
        text.erase(0, core::ByteOrderMarkSize(text));
        text = core::Utf8ToCp936(text);
    }
    const core::ClassTree tree = core::ImportTreeText(text);
    core::FileState state;
    core::NoProgress progress;
    OnFile(files[1], [&] { core::SaveTreeFile(tree, state, files[1], progress); });
    return 0;
}

bool ParsePosition(const std::string& text, int& position) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), position);
    return ec == std::errc() && end == text.data() + text.size();
}

// Writes the branch of a node as the window does, to a file or, for `-`, to stdout.
int Export(const Args& args) {
    const std::map<std::string, core::BranchFormat> formats = {
        {"form1", core::BranchFormat::IndentedText},
        {"form2", core::BranchFormat::Paths},
        {"html", core::BranchFormat::Html}};
    if (args.size() != 3 && args.size() != 5) return kWrongArguments;
    const auto format = formats.find(args[0]);
    int position = 0;
    if (format == formats.end() ||
        (args.size() == 5 && (args[3] != "--node" || !ParsePosition(args[4], position))))
        return kWrongArguments;
    const core::ClassTree tree = Load(args[1]);
    const core::TreeNode node = OnFile(args[1], [&] { return tree.NodeAt(position); });
    const std::string& out = args[2];
    core::NoProgress progress;
    if (out == "-")
        core::WriteBranch(format->second, node, WriteOut, progress);
    else
        OnFile(out, [&] { core::ExportBranch(format->second, out, node, progress); });
    return 0;
}

void PrintReports(const std::vector<core::SourceReport>& reports) {
    for (const core::SourceReport& report : reports) {
        const std::string line = report.File + ":" + std::to_string(report.Line) + ": " +
                                 core::Cp936ToUtf8(report.Message) + "\n";
        std::fputs(line.c_str(), stderr);
    }
}

// Builds the tree of the classes under the paths, or brings `--into`'s up to date.
int Scan(const Args& args) {
    std::optional<std::string> into;
    core::ScanOptions options;
    Args files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const bool valued = args[i] == "--into" || args[i] == "--define" || args[i] == "--undefine";
        if (!valued) {
            files.push_back(args[i]);
            continue;
        }
        // The options come before OUT; a path so named is written "./--define".
        if (!files.empty() || i + 1 == args.size() || (args[i] == "--into" && into))
            return kWrongArguments;
        const std::string& value = args[++i];
        if (args[i - 1] == "--into")
            into = value;
        else
            (args[i - 1] == "--define" ? options.Define : options.Undefine).push_back(value);
    }
    if (files.size() < 2) return kWrongArguments;
    const std::string& out = files[0];
    const std::vector<std::string> paths(files.begin() + 1, files.end());
    core::NoProgress progress;
    const core::SourceScan scan = core::ScanSources(paths, progress, options);
    // From reading the tree to replacing OUT, so that two updates of one tree
    // at once take turns rather than one undoing the other; the scan, which
    // reads no tree, is done before, so that the other waits only for a merge.
    const core::UpdateLock lock(out);
    core::ClassTree tree = into ? Load(*into) : core::ClassTree();
    const core::MergeResult merge = core::MergeSourceClasses(tree, scan);
    core::FileState state;
    OnFile(out, [&] { core::SaveTreeFile(tree, state, out, progress); });
    PrintReports(scan.Warnings);
    PrintReports(merge.Conflicts);
    WriteOut(core::MergeSummary(scan, merge) + "\n" + core::AddedSummary(merge) + "\n");
    return 0;
}

// The class a diagram is of: the first node whose caption is the name, in
// any case, else the first whose caption contains it as `find` matches.
core::TreeNode DiagramSubject(const core::ClassTree& tree, const std::string& name) {
    const std::string query(core::Trim(core::Utf8ToCp936(name)));
    const std::string folded = core::FoldCase(query);
    if (!folded.empty())
        for (core::TreeNode node = tree.FirstNode(); node; node = node->Next())
            if (core::FoldCase(node->Caption()) == folded) return node;
    const std::vector<int> hits = core::FindEveryCaption(tree, query);
    return hits.empty() ? core::TreeNode() : tree.NodeAt(hits.front());
}

// A count given to --depth or --max: a whole number from `least` on.
bool ParseCount(const std::string& text, int least, int& count) {
    return ParsePosition(text, count) && count >= least;
}

// Draws a class's family with Graphviz, in the format OUT's extension names.
int Diagram(const Args& args) {
    Args files;
    graph::FamilyLimits limits;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] != "--depth" && args[i] != "--max") {
            files.push_back(args[i]);
            continue;
        }
        if (i + 1 == args.size()) return kWrongArguments;
        const std::string& value = args[++i];
        if (args[i - 1] == "--max") {
            if (!ParseCount(value, 1, limits.MaxBoxes)) return kWrongArguments;
        } else if (value == "all") {
            limits.Depth = graph::kWholeBranch;
        } else if (!ParseCount(value, 0, limits.Depth)) {
            return kWrongArguments;
        }
    }
    if (files.size() != 3) return kWrongArguments;
    const std::string& out = files[2];
    const std::optional<graph::DiagramFormat> format =
        out == "-" ? graph::DiagramFormat::Dot : graph::FormatOfFileName(out);
    if (!format)
        throw Failure(out + ": no diagram format ends its name; name it .svg, .png, .pdf or .dot");
    const core::ClassTree tree = Load(files[0]);
    const core::TreeNode subject = DiagramSubject(tree, files[1]);
    if (!subject) throw Failure(files[0] + ": no class is named or contains \"" + files[1] + "\"");
    // Drawn whole before OUT is touched, so that a failure leaves it as it was.
    const std::string bytes = graph::RenderDiagram(graph::SelectFamily(subject, limits), *format);
    if (out == "-") {
        WriteOut(bytes);
        return 0;
    }
    OnFile(out, [&] {
        core::AtomicFile file(out);
        file.Write(bytes);
        file.Commit();
    });
    return 0;
}

struct Command {
    const char* name;
    const char* synopsis;  // what follows "dvcl "
    const char* help;      // what it does, indented
    int (*run)(const Args& args);
};

const Command kCommands[] = {
    {"check", "check FILE", "    Loads FILE and prints \"N nodes\".\n", Check},
    {"show", "show [--locations] FILE",
     "    Prints every node: 3 spaces per depth, caption, TAB, unit name (UTF-8).\n"
     "    --locations adds a TAB and where the class is declared, PATH:LINE, to each\n"
     "    node whose declaration the tree knows.\n",
     Show},
    {"find", "find [--rank] FILE TEXT",
     "    Prints, for every node whose caption contains TEXT, its pre-order index,\n"
     "    a TAB and its path (the captions from the root down, joined by \"\\\"), one\n"
     "    line each, in UTF-8. TEXT is matched as the window's find matches it:\n"
     "    blanks around it ignored, ASCII letters in either case. Exits 1 when no\n"
     "    caption matches.\n"
     "    --rank matches as the window's locator does, best first: the whole\n"
     "    name, its start, the starts of its words (\"tsg\" finds TStringGrid),\n"
     "    anywhere; within each, shorter names, then shallower nodes, then tree\n"
     "    order. \"unit:PREFIX\" in TEXT keeps the classes of units whose names\n"
     "    start with PREFIX.\n",
     Find},
    {"import", "import [--utf8] TEXT|- OUT",
     "    Builds the tree file OUT from indented text: 3 spaces or a TAB per level,\n"
     "    the class name, and optionally \" 所在单元文件：\" and the unit name. TEXT is\n"
     "    code page 936, or UTF-8 with --utf8; - reads it from standard input.\n",
     Import},
    {"export", "export form1|form2|html FILE OUT|- [--node INDEX]",
     "    Writes the branch of the node at pre-order index INDEX (default 0) exactly\n"
     "    as the window's export commands do: form1 as indented text, form2 as\n"
     "    paths, html as a page, all in code page 936. - as OUT writes the bytes to\n"
     "    standard output.\n",
     Export},
    {"scan", "scan [--into TREE] [--define SYMBOL]... [--undefine SYMBOL]... OUT PATH...",
     "    Builds the class tree of the Object Pascal sources at PATH (files, or\n"
     "    folders read recursively), or brings TREE's up to date, and writes it to\n"
     "    OUT. Prints a summary, then how many of the added nodes are classes the\n"
     "    sources declare and how many parents they name but do not declare.\n"
     "    Where branches of conditional compilation declare a class differently,\n"
     "    the one the unit's compiler takes counts: Free Pascal 3.2.2 on 64-bit\n"
     "    Linux for a unit with a mode directive or a .pp or .lpr file, Delphi 12\n"
     "    on 64-bit Windows for any other. --define and --undefine change the\n"
     "    symbols each unit starts with.\n",
     Scan},
    {"diagram", "diagram FILE CLASS OUT|- [--depth D|all] [--max M]",
     "    Draws the family of CLASS with Graphviz's dot: its ancestors up to its\n"
     "    root, CLASS highlighted, and its descendants D levels down (default 2,\n"
     "    all for every level), breadth first, in at most M class boxes (default\n"
     "    60, ancestors included). A class some of whose children are left out\n"
     "    gets one box \"… k more\" for them. CLASS is the first class named so,\n"
     "    in any case, else the first whose name contains it as find matches it.\n"
     "    OUT's extension gives the format: .svg, .png, .pdf or .dot (laid out);\n"
     "    - writes DOT to standard output. Exits 1 when no class matches.\n",
     Diagram},
};

constexpr const char* kExitStatus =
    "Failures print \"dvcl: FILE: MESSAGE\" to standard error, FILE the file\n"
    "concerned (or \"dvcl: MESSAGE\" when there is none), and exit 1; usage\n"
    "errors exit 2.\n";

// The short usage a wrong command line earns.
std::string Usage() {
    std::string usage;
    for (const Command& command : kCommands)
        usage += (usage.empty() ? "usage: dvcl " : "       dvcl ") + std::string(command.synopsis) +
                 "\n";
    return usage +
           "       dvcl COMMAND --help\n"
           "       dvcl --help|--version\n";
}

std::string CommandHelp(const Command& command) {
    return "usage: dvcl " + std::string(command.synopsis) + "\n" + command.help;
}

std::string Help() {
    std::string help = "usage: dvcl COMMAND ARGUMENT...\n\n";
    for (const Command& command : kCommands)
        help += "dvcl " + std::string(command.synopsis) + "\n" + command.help;
    return help +
           "dvcl COMMAND --help\n"
           "    Prints the usage of COMMAND.\n"
           "dvcl --version\n"
           "    Prints the version.\n\n" +
           kExitStatus;
}

int Run(Args args) {
    if (args == Args{"--help"}) {
        WriteOut(Help());
        return 0;
    }
    if (args == Args{"--version"}) {
        WriteOut("dvcl " ORVESSA_VERSION "\n");
        return 0;
    }
    if (args.empty()) return kWrongArguments;
    const auto command = std::find_if(std::begin(kCommands), std::end(kCommands),
                                      [&](const Command& c) { return args[0] == c.name; });
    if (command == std::end(kCommands)) return kWrongArguments;
    args.erase(args.begin());
    if (args == Args{"--help"}) {
        WriteOut(CommandHelp(*command));
        return 0;
    }
    return command->run(args);
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const int rc = Run(Args(argv + 1, argv + argc));
        if (rc != kWrongArguments) {
            FlushOut();
            return rc;
        }
        std::fputs(Usage().c_str(), stderr);
        return 2;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "dvcl: %s\n", failure.what());
        return 1;
    } catch (const core::Error& error) {
        std::fprintf(stderr, "dvcl: %s\n", Explained(error.what(), error).c_str());
        return 1;
    } catch (const std::bad_alloc&) {
        std::fputs("dvcl: Out of memory\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dvcl: %s\n", e.what());
        return 1;
    }
}

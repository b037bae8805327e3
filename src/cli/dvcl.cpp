// dvcl: the tree file from the command line.
#include <charconv>
#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "BranchExport.h"
#include "Cp936.h"
#include "Error.h"
#include "FileBytes.h"
#include "SourceMerge.h"
#include "SourceScan.h"
#include "TreeFile.h"
#include "TreeText.h"

namespace {

constexpr const char* kUsage =
    "usage: dvcl check FILE\n"
    "       dvcl show FILE\n"
    "       dvcl import [--utf8] TEXT OUT\n"
    "       dvcl export form1|form2|html FILE OUT [--node INDEX]\n"
    "       dvcl scan [--into TREE] OUT PATH...\n";

core::ClassTree Load(const std::string& fileName) {
    core::ClassTree tree;
    core::FileState state;
    core::NoProgress progress;
    core::LoadTreeFile(tree, state, fileName, progress);
    return tree;
}

// A full disk behind stdout fails like any other write: with the writer's
// message, and without writing on into the void.
void WriteOut(std::string_view text) {
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        throw core::StreamWriteError();
}

// What stdio still holds is written only now, so its failure shows only here.
void FlushOut() {
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) throw core::StreamWriteError();
}

int Check(const std::vector<std::string>& args) {
    WriteOut(std::to_string(Load(args[0]).NodeCount()) + " nodes\n");
    return 0;
}

int Show(const std::vector<std::string>& args) {
    core::WriteTreeOutline(Load(args[0]),
                           [](std::string_view line) { WriteOut(core::Cp936ToUtf8(line)); });
    return 0;
}

// The text to import may come down a pipe (`dvcl import /dev/stdin OUT`):
// the user named it, and waiting for it is what was asked.
std::string ReadImportText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (!in && !in.eof()) throw core::CannotOpenFile(path);
    return text;
}

int Import(const std::vector<std::string>& args, bool utf8) {
    std::string text = ReadImportText(args[0]);
    if (utf8) {
        // Editors often start UTF-8 files with a byte-order mark; it is no part of a name.
        if (text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
        text = core::Utf8ToCp936(text);
    }
    core::FileState state;
    core::NoProgress progress;
    core::SaveTreeFile(core::ImportTreeText(text), state, args[1], progress);
    return 0;
}

// Writes the branch of the node at position `position` as the window does.
int Export(core::BranchFormat format, const std::string& fileName, const std::string& out,
           int position) {
    const core::ClassTree tree = Load(fileName);
    core::NoProgress progress;
    core::ExportBranch(format, out, *tree.NodeAt(position), progress);
    return 0;
}

void PrintReports(const std::vector<core::SourceReport>& reports) {
    for (const core::SourceReport& report : reports) {
        const std::string line = report.File + ":" + std::to_string(report.Line) + ": " +
                                 core::Cp936ToUtf8(report.Message) + "\n";
        std::fputs(line.c_str(), stderr);
    }
}

// Builds the tree of the classes under `paths`, or brings `into`'s up to date.
int Scan(const std::string& into, const std::string& out, const std::vector<std::string>& paths) {
    core::ClassTree tree = into.empty() ? core::ClassTree() : Load(into);
    core::NoProgress progress;
    const core::SourceScan scan = core::ScanSources(paths, progress);
    const core::MergeResult merge = core::MergeSourceClasses(tree, scan);
    core::FileState state;
    core::SaveTreeFile(tree, state, out, progress);
    PrintReports(scan.Warnings);
    PrintReports(merge.Conflicts);
    WriteOut(core::MergeSummary(scan, merge) + "\n");
    return 0;
}

bool ParsePosition(const std::string& text, int& position) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), position);
    return ec == std::errc() && end == text.data() + text.size();
}

int Run(std::vector<std::string> args) {
    if (args.empty()) return -1;
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "check" && args.size() == 1) return Check(args);
    if (command == "show" && args.size() == 1) return Show(args);
    if (command == "import") {
        const bool utf8 = !args.empty() && args[0] == "--utf8";
        if (utf8) args.erase(args.begin());
        if (args.size() == 2) return Import(args, utf8);
    }
    if (command == "export" && (args.size() == 3 || args.size() == 5)) {
        const std::map<std::string, core::BranchFormat> formats = {
            {"form1", core::BranchFormat::IndentedText},
            {"form2", core::BranchFormat::Paths},
            {"html", core::BranchFormat::Html}};
        const auto format = formats.find(args[0]);
        int position = 0;
        if (format != formats.end() &&
            (args.size() == 3 || (args[3] == "--node" && ParsePosition(args[4], position))))
            return Export(format->second, args[1], args[2], position);
    }
    if (command == "scan") {
        std::string into;
        if (args.size() >= 2 && args[0] == "--into") {
            into = args[1];
            args.erase(args.begin(), args.begin() + 2);
        }
        if (args.size() >= 2)
            return Scan(into, args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const int rc = Run(std::vector<std::string>(argv + 1, argv + argc));
        if (rc >= 0) {
            FlushOut();
            return rc;
        }
        std::fputs(kUsage, stderr);
        return 2;
    } catch (const std::bad_alloc&) {
        std::fputs("dvcl: Out of memory\n", stderr);
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dvcl: %s\n", e.what());
        return 1;
    }
}

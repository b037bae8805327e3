#include "BranchExport.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <limits>
#include <string>

#include "Cp936.h"
#include "Error.h"
#include "FileBytes.h"
#include "TreeText.h"

namespace core {

namespace fs = std::filesystem;

namespace {

// " 所在单元文件:" with an ASCII colon, as the paths have always been written.
constexpr std::string_view kUnitFileLabelAscii =
    "\x20\xcb\xf9\xd4\xda\xb5\xa5\xd4\xaa\xce\xc4\xbc\xfe\x3a";
// "<TITLE>DELPHI的VCL继承树</TITLE>"
constexpr std::string_view kHtmlTitle = "<TITLE>DELPHI\xb5\xc4VCL\xbc\xcc\xb3\xd0\xca\xf7</TITLE>";

// 3 x level, held in an int whatever a hand-made file stores as the level.
int Indent(std::int32_t level) {
    return static_cast<int>(std::clamp<long long>(3LL * level, INT_MIN, INT_MAX));
}

// `count` copies of the text; none when count is 0 or less.
std::string Repeat(std::string_view text, long long count) {
    std::string repeated;
    for (long long i = 0; i < count; ++i) repeated += text;
    return repeated;
}

// One "&nbsp;" more than the indented text has spaces, so that even a root's line starts
// indented in the page.
std::string HtmlIndent(std::int32_t level) {
    return Repeat("&nbsp;", Indent(level) + 1LL);
}

// Names may hold "<" (TList<T>); in the page they must stay text. Hands the
// text to `out` a piece at a time, each character that is markup as its entity.
template <typename Out>
void EscapeHtml(std::string_view text, const Out& out) {
    // These bytes are never the second byte of a double-byte character.
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return c == '&' || c == '<' || c == '>'; })) {
        out(text);
        return;
    }
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
        const std::string_view character = text.substr(i, CharLength(text, i));
        if (character == "&")
            out("&amp;");
        else if (character == "<")
            out("&lt;");
        else if (character == ">")
            out("&gt;");
        else
            out(character);
    }
}

void AppendHtml(std::string& out, std::string_view text) {
    EscapeHtml(text, [&out](std::string_view piece) { out += piece; });
}

std::uintmax_t HtmlSize(std::string_view text) {
    std::uintmax_t size = 0;
    EscapeHtml(text, [&size](std::string_view piece) { size += piece.size(); });
    return size;
}

std::string HtmlHead() {
    std::string head =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
        "<HTML>\r\n"
        "<HEAD>\r\n"
        // Browsers outside a Chinese locale need to be told the page's code page.
        "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\r\n"
        "<META name=\"GENERATOR\" content=\"IBM HomePage Builder 2001 V5.0.0 for Windows\">\r\n";
    head += kHtmlTitle;
    head +=
        "\r\n"
        "</HEAD>\r\n"
        "<BODY>\r\n"
        "<P>\r\n";
    return head;
}

constexpr std::string_view kHtmlFoot = "</P>\r\n</BODY>\r\n</HTML>\r\n\r\n";

// A branch of a million nodes makes a text of a hundred megabytes; it goes to
// the file a piece at a time instead of being held whole.
constexpr std::size_t kPieceBytes = 1 << 20;

void WritePieceIfFull(const ByteWriter& write, std::string& text) {
    if (text.size() < kPieceBytes) return;
    write(text);
    text.clear();
}

}  // namespace

std::vector<TreeNode> CollectBranch(TreeNode node) {
    std::vector<TreeNode> branch;
    TreeNode end = node.NextOutsideBranch();
    for (TreeNode n = node; n != end; n = n->Next()) branch.push_back(n);
    return branch;
}

std::string_view StoredName(TreeNode node) {
    const std::string_view stored = node->Record().Name.Text();
    // Only a full record can hold a longer name's first bytes: a cut at a
    // whole character of at most two bytes keeps one byte less at most.
    if (stored.size() + 1 < kNameCapacity) return stored;
    const std::string_view caption = node->Caption();
    return HoldsCutOf(stored, caption, kNameCapacity) ? caption : stored;
}

std::string NodePath(TreeNode node) {
    std::vector<std::string_view> captions;
    for (TreeNode n = node; n; n = n->Parent()) captions.push_back(n->Caption());
    std::string path;
    for (auto it = captions.rbegin(); it != captions.rend(); ++it) {
        if (!path.empty() || it != captions.rbegin()) path += '\\';
        path += *it;
    }
    return path;
}

namespace {

Error NoRoomForExport(std::uintmax_t needed, std::uintmax_t free) {
    return Error("磁盘空间不足，无法导出：文件需要 " + std::to_string(needed) +
                 " 字节，目标磁盘只剩 " + std::to_string(free) + " 字节。");
}

// An export too large for its file system is refused before the file is
// created; a name that cannot be written then fails before the export starts.
void WriteToFile(const std::string& fileName, std::uintmax_t size, const FreeSpace& freeSpace,
                 const std::function<void(const ByteWriter&)>& writeBytes) {
    const std::string name(Trim(fileName));
    const std::uintmax_t free = freeSpace(name);
    if (size > free) throw NoRoomForExport(size, free);
    AtomicFile file(name);
    writeBytes([&file](std::string_view bytes) { file.Write(bytes); });
    file.Commit();
}

void WriteIndentedText(const std::vector<TreeNode>& branch, const ByteWriter& write,
                       ProgressSink& progress) {
    std::string text;
    {
        ProgressScope scope(progress, static_cast<int>(branch.size()));
        for (const TreeNode n : branch) {
            const std::string_view name = StoredName(n);
            text.append(static_cast<std::size_t>(std::max(Indent(n->Level()), 0)), ' ');
            text += name;
            text += kUnitFileLabel;
            text += n->UnitName();
            text += "\r\n";
            scope.Advance(1, name);
            WritePieceIfFull(write, text);
        }
    }
    text += "\r\n";
    write(text);
}

// Calls `line` with each node of the branch and its path, in pre-order. The
// path is kept from node to node: each node's is its parent's plus its own
// caption, so no path is built from the root again.
void ForEachPath(TreeNode node, const std::function<void(TreeNode, std::string_view)>& line) {
    TreeNode end = node.NextOutsideBranch();
    std::string path = NodePath(node);
    std::vector<std::size_t> pathLengths;  // by depth below `node`: where each path ends
    for (TreeNode n = node; n != end; n = n->Next()) {
        const std::size_t depth = static_cast<std::size_t>(n->Level() - node.Level());
        if (depth > 0) {
            path.resize(pathLengths[depth - 1]);
            path += '\\';
            path += n->Caption();
        }
        pathLengths.resize(depth + 1);
        pathLengths[depth] = path.size();
        line(n, path);
    }
}

void WritePaths(TreeNode node, const ByteWriter& write, ProgressSink& progress) {
    TreeNode end = node.NextOutsideBranch();
    int count = 0;
    for (TreeNode n = node; n != end; n = n->Next()) ++count;
    std::string text;
    {
        ProgressScope scope(progress, count);
        ForEachPath(node, [&](TreeNode n, std::string_view path) {
            text += Trim(path);
            text += kUnitFileLabelAscii;
            text += Trim(n->UnitName());
            text += "\n\r\n\r";
            scope.Advance(1, n->Caption());
            WritePieceIfFull(write, text);
        });
    }
    text += "\r\n";
    write(text);
}

void WriteHtml(const std::vector<TreeNode>& branch, const ByteWriter& write,
               ProgressSink& progress) {
    std::string text = HtmlHead();
    // By level: the same few levels recur on every other line.
    constexpr std::int32_t kCachedIndents = 64;
    std::vector<std::string> indents(kCachedIndents);
    {
        ProgressScope scope(progress, static_cast<int>(branch.size()));
        for (const TreeNode n : branch) {
            const std::int32_t level = n->Level();
            if (level >= 0 && level < kCachedIndents) {
                std::string& indent = indents[static_cast<std::size_t>(level)];
                if (indent.empty()) indent = HtmlIndent(level);
                text += indent;
            } else {
                text += HtmlIndent(level);
            }
            const std::string_view name = StoredName(n);
            AppendHtml(text, name);
            text += kUnitFileLabel;
            AppendHtml(text, n->UnitName());
            text += "<BR>\r\n";
            scope.Advance(1, name);
            WritePieceIfFull(write, text);
        }
    }
    text += kHtmlFoot;
    write(text);
}

std::uintmax_t IndentedTextSize(const std::vector<TreeNode>& branch) {
    std::uintmax_t size = 2;
    for (const TreeNode n : branch)
        size += static_cast<std::uintmax_t>(std::max(Indent(n->Level()), 0)) +
                StoredName(n).size() + kUnitFileLabel.size() + n->UnitName().size() + 2;
    return size;
}

std::uintmax_t PathsSize(TreeNode node) {
    std::uintmax_t size = 2;
    ForEachPath(node, [&size](TreeNode n, std::string_view path) {
        size += Trim(path).size() + kUnitFileLabelAscii.size() + Trim(n->UnitName()).size() + 4;
    });
    return size;
}

std::uintmax_t HtmlSize(const std::vector<TreeNode>& branch) {
    constexpr std::uintmax_t kNbspBytes = 6;
    std::uintmax_t size = HtmlHead().size() + kHtmlFoot.size();
    for (const TreeNode n : branch)
        size += kNbspBytes * static_cast<std::uintmax_t>(std::max(Indent(n->Level()) + 1LL, 0LL)) +
                HtmlSize(StoredName(n)) + kUnitFileLabel.size() + HtmlSize(n->UnitName()) + 6;
    return size;
}

}  // namespace

void ExportIndentedText(const std::string& fileName, const std::vector<TreeNode>& branch,
                        ProgressSink& progress) {
    WriteToFile(fileName, IndentedTextSize(branch), FreeSpaceFor,
                [&](const ByteWriter& write) { WriteIndentedText(branch, write, progress); });
}

void ExportPaths(const std::string& fileName, TreeNode node, ProgressSink& progress) {
    WriteToFile(fileName, PathsSize(node), FreeSpaceFor,
                [&](const ByteWriter& write) { WritePaths(node, write, progress); });
}

void ExportHtml(const std::string& fileName, const std::vector<TreeNode>& branch,
                ProgressSink& progress) {
    WriteToFile(fileName, HtmlSize(branch), FreeSpaceFor,
                [&](const ByteWriter& write) { WriteHtml(branch, write, progress); });
}

std::uintmax_t FreeSpaceFor(const std::string& fileName) {
    constexpr std::uintmax_t kUnknown = std::numeric_limits<std::uintmax_t>::max();
    std::error_code error;
    // A device or a pipe takes the bytes without storing them.
    const fs::file_status status = fs::status(fileName, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) return kUnknown;
    // Through a link, the file it points at is the one replaced.
    const fs::path target = fs::weakly_canonical(fs::absolute(fileName, error), error);
    if (error) return kUnknown;
    const fs::space_info space = fs::space(target.parent_path(), error);
    return error ? kUnknown : space.available;
}

void ExportBranch(BranchFormat format, const std::string& fileName, TreeNode node,
                  ProgressSink& progress, const FreeSpace& freeSpace) {
    WriteToFile(fileName, BranchExportSize(format, node), freeSpace,
                [&](const ByteWriter& write) { WriteBranch(format, node, write, progress); });
}

std::uintmax_t BranchExportSize(BranchFormat format, TreeNode node) {
    switch (format) {
        case BranchFormat::IndentedText:
            return IndentedTextSize(CollectBranch(node));
        case BranchFormat::Paths:
            return PathsSize(node);
        case BranchFormat::Html:
            return HtmlSize(CollectBranch(node));
    }
    return 0;
}

void WriteBranch(BranchFormat format, TreeNode node, const ByteWriter& write,
                 ProgressSink& progress) {
    switch (format) {
        case BranchFormat::IndentedText:
            return WriteIndentedText(CollectBranch(node), write, progress);
        case BranchFormat::Paths:
            return WritePaths(node, write, progress);
        case BranchFormat::Html:
            return WriteHtml(CollectBranch(node), write, progress);
    }
}

}  // namespace core

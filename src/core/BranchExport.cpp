#include "BranchExport.h"

#include <algorithm>
#include <climits>

#include "Cp936.h"
#include "FileBytes.h"
#include "TreeText.h"

namespace core {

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

// Names may hold "<" (TList<T>); in the page they must stay text.
void AppendHtml(std::string& out, std::string_view text) {
    // These bytes are never the second byte of a double-byte character.
    if (std::none_of(text.begin(), text.end(),
                     [](char c) { return c == '&' || c == '<' || c == '>'; })) {
        out += text;
        return;
    }
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
        const std::string_view character = text.substr(i, CharLength(text, i));
        if (character == "&")
            out += "&amp;";
        else if (character == "<")
            out += "&lt;";
        else if (character == ">")
            out += "&gt;";
        else
            out += character;
    }
}

// A branch of a million nodes makes a text of a hundred megabytes; it goes to
// the file a piece at a time instead of being held whole.
constexpr std::size_t kPieceBytes = 1 << 20;

void WritePieceIfFull(const ByteWriter& write, std::string& text) {
    if (text.size() < kPieceBytes) return;
    write(text);
    text.clear();
}

}  // namespace

std::vector<const NodeRecord*> CollectBranch(TreeNode node) {
    std::vector<const NodeRecord*> branch;
    TreeNode end = node.NextOutsideBranch();
    for (TreeNode n = node; n != end; n = n->Next()) branch.push_back(&n->Record());
    return branch;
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

// The file is created before the export starts: a name that cannot be
// written fails before any work is done.
void WriteToFile(const std::string& fileName,
                 const std::function<void(const ByteWriter&)>& writeBytes) {
    AtomicFile file(std::string(Trim(fileName)));
    writeBytes([&file](std::string_view bytes) { file.Write(bytes); });
    file.Commit();
}

void WriteIndentedText(const std::vector<const NodeRecord*>& branch, const ByteWriter& write,
                       ProgressSink& progress) {
    std::string text;
    {
        ProgressScope scope(progress, static_cast<int>(branch.size()));
        for (const NodeRecord* rec : branch) {
            text.append(static_cast<std::size_t>(std::max(Indent(rec->Level), 0)), ' ');
            text += rec->Name.Text();
            text += kUnitFileLabel;
            text += rec->UnitName.Text();
            text += "\r\n";
            scope.Advance(1, rec->Name.Text());
            WritePieceIfFull(write, text);
        }
    }
    text += "\r\n";
    write(text);
}

void WritePaths(TreeNode node, const ByteWriter& write, ProgressSink& progress) {
    TreeNode end = node.NextOutsideBranch();
    int count = 0;
    for (TreeNode n = node; n != end; n = n->Next()) ++count;
    std::string text;
    // The path is kept from node to node: each node's is its parent's plus
    // its own caption, so no path is built from the root again.
    std::string path = NodePath(node);
    std::vector<std::size_t> pathLengths;  // by depth below `node`: where each path ends
    {
        ProgressScope scope(progress, count);
        for (TreeNode n = node; n != end; n = n->Next()) {
            const std::size_t depth = static_cast<std::size_t>(n->Level() - node.Level());
            if (depth > 0) {
                path.resize(pathLengths[depth - 1]);
                path += '\\';
                path += n->Caption();
            }
            pathLengths.resize(depth + 1);
            pathLengths[depth] = path.size();
            text += Trim(path);
            text += kUnitFileLabelAscii;
            text += Trim(n->Record().UnitName.Text());
            text += "\n\r\n\r";
            scope.Advance(1, n->Caption());
            WritePieceIfFull(write, text);
        }
    }
    text += "\r\n";
    write(text);
}

void WriteHtml(const std::vector<const NodeRecord*>& branch, const ByteWriter& write,
               ProgressSink& progress) {
    std::string text =
        "<!DOCTYPE HTML PUBLIC \"-//W3C//DTD HTML 4.0 Transitional//EN\">\r\n"
        "<HTML>\r\n"
        "<HEAD>\r\n"
        // Browsers outside a Chinese locale need to be told the page's code page.
        "<META http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\">\r\n"
        "<META name=\"GENERATOR\" content=\"IBM HomePage Builder 2001 V5.0.0 for Windows\">\r\n";
    text += kHtmlTitle;
    text +=
        "\r\n"
        "</HEAD>\r\n"
        "<BODY>\r\n"
        "<P>\r\n";
    // By level: the same few levels recur on every other line.
    constexpr std::int32_t kCachedIndents = 64;
    std::vector<std::string> indents(kCachedIndents);
    {
        ProgressScope scope(progress, static_cast<int>(branch.size()));
        for (const NodeRecord* rec : branch) {
            if (rec->Level >= 0 && rec->Level < kCachedIndents) {
                std::string& indent = indents[static_cast<std::size_t>(rec->Level)];
                if (indent.empty()) indent = HtmlIndent(rec->Level);
                text += indent;
            } else {
                text += HtmlIndent(rec->Level);
            }
            AppendHtml(text, rec->Name.Text());
            text += kUnitFileLabel;
            AppendHtml(text, rec->UnitName.Text());
            text += "<BR>\r\n";
            scope.Advance(1, rec->Name.Text());
            WritePieceIfFull(write, text);
        }
    }
    text += "</P>\r\n</BODY>\r\n</HTML>\r\n\r\n";
    write(text);
}

}  // namespace

void ExportIndentedText(const std::string& fileName, const std::vector<const NodeRecord*>& branch,
                        ProgressSink& progress) {
    WriteToFile(fileName,
                [&](const ByteWriter& write) { WriteIndentedText(branch, write, progress); });
}

void ExportPaths(const std::string& fileName, TreeNode node, ProgressSink& progress) {
    WriteToFile(fileName, [&](const ByteWriter& write) { WritePaths(node, write, progress); });
}

void ExportHtml(const std::string& fileName, const std::vector<const NodeRecord*>& branch,
                ProgressSink& progress) {
    WriteToFile(fileName, [&](const ByteWriter& write) { WriteHtml(branch, write, progress); });
}

void ExportBranch(BranchFormat format, const std::string& fileName, TreeNode node,
                  ProgressSink& progress) {
    WriteToFile(fileName,
                [&](const ByteWriter& write) { WriteBranch(format, node, write, progress); });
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

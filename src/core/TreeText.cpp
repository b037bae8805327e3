/*
 * Reads a tree from indented lines and writes one as an outline. Import turns each line into a
 * fixed-size record, lets TreeOfRecords build the shape, then sets again in full the names the
 * records cut. The outline puts a TAB, not the label, before the unit name, so import would take
 * both as one class name.
 */
#include "TreeText.h"

#include "Cp936.h"
#include "TreeFile.h"

namespace core {

namespace {

struct TextLine {
    int Indent = 0;
    std::string_view Name;
    std::string_view UnitName;
};

// The result views the given line. Spaces are summed across tabs and the remainder dropped: 7
// spaces give level 2, a TAB and 3 spaces also 2.
TextLine ParseLine(std::string_view line) {
    TextLine parsed;
    int spaces = 0;
    std::size_t pos = 0;
    // The label starts with a blank: a line for an empty name has no blank to spare.
    for (; pos < line.size() && (line[pos] == ' ' || line[pos] == '\t') &&
           !line.substr(pos).starts_with(kUnitFileLabel);
         ++pos) {
        if (line[pos] == '\t')
            ++parsed.Indent;
        else
            ++spaces;
    }
    parsed.Indent += spaces / 3;
    std::string_view rest = line.substr(pos);
    const std::size_t label = rest.find(kUnitFileLabel);
    if (label == std::string_view::npos) {
        parsed.Name = Trim(rest);
    } else {
        parsed.Name = rest.substr(0, label);
        parsed.UnitName = rest.substr(label + kUnitFileLabel.size());
    }
    return parsed;
}

}  // namespace

ClassTree ImportTreeText(std::string_view text) {
    std::vector<NodeRecord> records;
    // The lines whose names or units their records cut, by position.
    std::vector<std::pair<int, TextLine>> longLines;
    // Negative until the first line that is not blank sets it.
    int rootIndent = -1;
    while (!text.empty()) {
        // CR LF, LF and a lone CR (old Mac editors) each end a line.
        const std::size_t end = text.find_first_of("\r\n");
        const std::string_view line = text.substr(0, end);
        // Without a line end the rest is consumed, which ends the loop. In "a\r\nb", `end` is 1
        // and `next` goes from 2 to 3.
        std::size_t next = end == std::string_view::npos ? text.size() : end + 1;
        if (next < text.size() && text[end] == '\r' && text[next] == '\n') ++next;
        text.remove_prefix(next);
        if (Trim(line).empty()) continue;

        const TextLine parsed = ParseLine(line);
        if (rootIndent < 0) rootIndent = parsed.Indent;
        // A line shallower than the first gets a negative level, which TreeOfRecords makes a root.
        records.push_back(MakeNodeRecord(parsed.Name, parsed.UnitName, parsed.Indent - rootIndent));
        if (records.back().Name.Text() != parsed.Name ||
            records.back().UnitName.Text() != parsed.UnitName)
            longLines.emplace_back(static_cast<int>(records.size()) - 1, parsed);
    }
    ClassTree tree = TreeOfRecords(records);
    for (const auto& [position, parsed] : longLines) {
        const TreeNode node = tree.NodeAt(position);
        tree.SetCaption(node, parsed.Name);
        tree.SetUnitName(node, parsed.UnitName);
    }
    return tree;
}

void WriteTreeOutline(const ClassTree& tree,
                      const std::function<void(TreeNode, std::string_view)>& writeLine) {
    std::string line;
    for (TreeNode node = tree.FirstNode(); node; node = node->Next()) {
        // The buffer is reused, so the view given to `writeLine` holds only during that call.
        line.assign(3 * static_cast<std::size_t>(node->Level()), ' ');
        line += node->Caption();
        line += '\t';
        line += node->UnitName();
        line += '\n';
        writeLine(node, line);
    }
}

}  // namespace core

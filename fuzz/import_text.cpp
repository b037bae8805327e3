// Fuzz target: dvcl import's text reader, on code page 936 text as given and
// through the UTF-8 path (--utf8). Every non-blank line becomes one node, the
// tree obeys the loader's rules, and it survives a save and a load.
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/Cp936.h"
#include "core/TreeFile.h"
#include "core/TreeText.h"

namespace {

// CR LF, LF and a lone CR each end a line; a blank line between two line ends
// changes nothing, so every CR and LF can count as one.
int NonBlankLines(std::string_view text) {
    int lines = 0;
    bool blank = true;
    for (const char c : text) {
        if (c == '\r' || c == '\n') {
            lines += blank ? 0 : 1;
            blank = true;
        } else if (static_cast<unsigned char>(c) > 32) {
            blank = false;
        }
    }
    return lines + (blank ? 0 : 1);
}

void CheckImport(std::string_view text) {
    const core::ClassTree tree = core::ImportTreeText(text);
    FUZZ_CHECK(tree.NodeCount() == NonBlankLines(text));
    fuzz::CheckBuiltTree(tree);
    core::NoProgress progress;
    const core::ClassTree reloaded =
        core::DecodeTreeFile(core::EncodeTreeFile(tree, progress), progress);
    fuzz::CheckSameTree(tree, reloaded);
    // What the window and dvcl show of each caption.
    for (core::TreeNode n = tree.FirstNode(); n; n = n->Next())
        FUZZ_CHECK(core::IsValidUtf8(core::Cp936ToUtf8(n->Caption())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text = fuzz::Bytes(data, size);
    CheckImport(text);

    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    const std::string converted = core::Utf8ToCp936(text);
    FUZZ_CHECK(core::IsValidUtf8(core::Cp936ToUtf8(converted)));
    CheckImport(converted);
    return 0;
}

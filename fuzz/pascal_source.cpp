// Fuzz target: the Object Pascal source scanner and the merge of what it finds.
// The bytes up to the first NUL become the unit a.pas, those after it the
// include file b.inc, so that includes, their loops and their nesting are
// reached. The scan must give well-formed classes; merging them into an empty
// tree builds one node per class and a tree the loader would accept, merging
// them again changes nothing, and the tree survives a save and a load.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "core/SourceMerge.h"
#include "core/SourceScan.h"
#include "core/TreeFile.h"

namespace {

namespace fs = std::filesystem;

// One folder for the whole run: the files are overwritten for each input.
class ScanFolder {
  public:
    ScanFolder() {
        std::string pattern = (fs::temp_directory_path() / "orvessa-fuzz-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()));
        m_path = pattern;
    }
    ~ScanFolder() {
        std::error_code error;
        fs::remove_all(m_path, error);
    }

    void Write(std::string_view name, std::string_view bytes) const {
        std::ofstream out(m_path / name, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        FUZZ_CHECK(out.good());
    }
    void Remove(std::string_view name) const { fs::remove(m_path / name); }
    std::string Path() const { return m_path.string(); }

  private:
    fs::path m_path;
};

void CheckScan(const core::SourceScan& scan) {
    const int count = static_cast<int>(scan.Classes.size());
    FUZZ_CHECK(scan.DeclaredCount >= 0 && scan.DeclaredCount <= count);
    for (int i = 0; i < count; ++i) {
        const core::SourceClass& c = scan.Classes[i];
        FUZZ_CHECK(!c.Name.empty());
        FUZZ_CHECK(c.Parent >= -1 && c.Parent < count);
        // Parents the sources do not declare are roots without a unit.
        if (i >= scan.DeclaredCount) FUZZ_CHECK(c.Parent == -1 && c.UnitName.empty());
        int steps = 0;
        for (int p = c.Parent; p >= 0; p = scan.Classes[p].Parent) FUZZ_CHECK(++steps < count);
    }
    // A warning about a class is about a declared one.
    for (const core::SourceReport& w : scan.Warnings)
        FUZZ_CHECK(w.ClassIndex >= -1 && w.ClassIndex < scan.DeclaredCount);
}

void CheckMerges(const core::SourceScan& scan) {
    const int count = static_cast<int>(scan.Classes.size());
    int roots = 0;
    for (const core::SourceClass& c : scan.Classes) roots += c.Parent < 0;

    core::ClassTree tree;
    const core::MergeResult built = core::MergeSourceClasses(tree, scan);
    FUZZ_CHECK(built.Added == count && built.Kept == 0 && built.Conflicts.empty());
    FUZZ_CHECK(built.UndeclaredParentsAdded == count - scan.DeclaredCount);
    FUZZ_CHECK(static_cast<int>(built.ClassNodes.size()) == count);
    for (int i = 0; i < count; ++i)
        FUZZ_CHECK(built.ClassNodes[i] && built.ClassNodes[i]->Caption() == scan.Classes[i].Name);
    FUZZ_CHECK(tree.NodeCount() == count && tree.RootCount() == roots);
    fuzz::CheckBuiltTree(tree);

    const core::MergeResult again = core::MergeSourceClasses(tree, scan);
    FUZZ_CHECK(again.Added == 0 && again.Kept == scan.DeclaredCount && again.Conflicts.empty());
    FUZZ_CHECK(again.Growth.ReplacedContents.empty());
    FUZZ_CHECK(tree.NodeCount() == count);

    core::NoProgress progress;
    const core::ClassTree reloaded =
        core::DecodeTreeFile(core::EncodeTreeFile(tree, progress), progress);
    fuzz::CheckSameTree(tree, reloaded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScanFolder folder;
    const std::string_view bytes = fuzz::Bytes(data, size);
    const std::size_t marker = bytes.find('\0');
    folder.Write("a.pas", bytes.substr(0, marker));
    if (marker == std::string_view::npos)
        folder.Remove("b.inc");
    else
        folder.Write("b.inc", bytes.substr(marker + 1));

    core::NoProgress progress;
    const core::SourceScan scan = core::ScanSources({folder.Path()}, progress);
    FUZZ_CHECK(scan.FileCount == (marker == std::string_view::npos ? 1 : 2));
    CheckScan(scan);
    CheckMerges(scan);
    return 0;
}

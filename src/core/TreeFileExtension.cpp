/*
 * Writes and reads the block that carries what the fixed-size records had to leave out. For
 * writing, the tree is walked in step with its records, each difference becomes a table entry, and
 * the compressed table gets a trailer. For reading, the order is ExtensionBlockLength to find the
 * block, ExtensionTable to check and inflate it, then ApplyExtensionTable to change the tree. Both
 * reading passes go through ForEachEntry, so a damaged entry is met in the first one, before a
 * node is touched. File paths and names are passed as views into the table, which must therefore
 * outlive them.
 */
#include "TreeFileExtension.h"

#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <unordered_map>
#include <vector>

#include "Cp936.h"
#include "Error.h"
#include "NodeRecord.h"
#include "ZlibStream.h"

namespace core {

namespace {

constexpr std::string_view kMagic("ORVESSA\x1a", 8);
constexpr std::uint32_t kVersion = 1;

// The most a table may hold: a node's whole names and place take a few
// hundred bytes at most; a block that claims far more is not read, rather
// than inflated into gigabytes.
constexpr std::size_t kTableBytesPerRecord = 1024;
// Added to the allowance per record so that long source paths fit beside few nodes: 10 records
// allow 1048576 + 10 * 1024 = 1058816 bytes.
constexpr std::size_t kTableBytesBeyondRecords = std::size_t(1) << 20;

// Bits that combine, their fields following in ascending order: 5 means a whole class name, then a
// location, with no unit name between.
enum EntryKind : std::uint8_t { kWholeName = 1, kWholeUnitName = 2, kLocation = 4 };
constexpr std::uint8_t kEveryKind = kWholeName | kWholeUnitName | kLocation;

// Copies the number as it lies in memory, which is the format's little-endian order on a
// little-endian machine. TableReader::Number mirrors this.
void AppendNumber(std::string& out, std::uint32_t number) {
    char bytes[4];
    std::memcpy(bytes, &number, 4);
    out.append(bytes, 4);
}

void AppendText(std::string& out, std::string_view text) {
    AppendNumber(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// The first CRC seeds the second, giving the CRC of records and table joined without building that
// joined copy. It ties a table to exactly these records.
std::uint32_t Checksum(std::string_view records, std::string_view table) {
    const std::uint32_t crc = libdeflate_crc32(0, records.data(), records.size());
    return libdeflate_crc32(crc, table.data(), table.size());
}

Error Damaged(const std::string& why) {
    return Error("The extension block cannot be read", why);
}

// A path as a tree file in `folder` stores it.
std::string StoredPath(std::string_view path, const std::string& folder) {
    // The closing slash keeps a sibling folder from matching: with "/a/b", "/a/b/x.h" becomes
    // "x.h" but "/a/bc/x.h" stays whole. An empty folder makes the prefix "/", hence the separate
    // test for it below.
    const std::string prefix = folder.ends_with('/') ? folder : folder + '/';
    return !folder.empty() && path.starts_with(prefix) ? std::string(path.substr(prefix.size()))
                                                       : std::string(path);
}

// Undoes StoredPath. An absolute path ignores the folder; normalizing works on the text alone, so
// "x/../y.h" in "/a/b" gives "/a/b/y.h" whether or not it exists.
std::string PathInMemory(std::string_view stored, const std::string& folder) {
    const std::filesystem::path path(stored);
    if (path.is_absolute() || folder.empty()) return path.lexically_normal().string();
    return (std::filesystem::path(folder) / path).lexically_normal().string();
}

// Reads a table entry by entry, refusing what runs past its end.
class TableReader {
  public:
    explicit TableReader(std::string_view table) : m_rest(table) {}

    std::uint32_t Number() {
        if (m_rest.size() < 4) throw Damaged("the table ends inside a number");
        std::uint32_t number;
        // Texts of any length come before numbers, so a number may start at any address; copying
        // avoids an unaligned read.
        std::memcpy(&number, m_rest.data(), 4);
        m_rest.remove_prefix(4);
        return number;
    }
    std::uint8_t Byte() {
        if (m_rest.empty()) throw Damaged("the table ends inside an entry");
        const auto byte = static_cast<std::uint8_t>(m_rest.front());
        m_rest.remove_prefix(1);
        return byte;
    }
    std::string_view Text() {
        const std::uint32_t length = Number();
        if (length > m_rest.size()) throw Damaged("a text runs past the table's end");
        const std::string_view text = m_rest.substr(0, length);
        m_rest.remove_prefix(length);
        return text;
    }
    bool AtEnd() const { return m_rest.empty(); }

  private:
    std::string_view m_rest;
};

struct Entry {
    std::size_t Position = 0;
    std::uint8_t Kinds = 0;
    std::string_view Name;
    std::string_view UnitName;
    std::uint32_t File = 0;
    std::uint32_t Line = 0;
};

// Calls `visit(files, entry)` for each entry of a table, the files' paths as stored.
template <typename Visit>
void ForEachEntry(std::string_view table, Visit visit) {
    TableReader reader(table);
    const std::uint32_t fileCount = reader.Number();
    // Each file takes at least the 4 bytes of its length, so a table of 400 bytes can name at most
    // 100. Checked before the reserve, which would otherwise allocate whatever a damaged count
    // asks for.
    if (fileCount > table.size() / 4) throw Damaged("the table names more files than it holds");
    std::vector<std::string_view> files;
    files.reserve(fileCount);
    for (std::uint32_t i = 0; i < fileCount; ++i) {
        files.push_back(reader.Text());
        if (files.back().empty()) throw Damaged("a source file without a path");
    }
    const std::uint32_t entryCount = reader.Number();
    // Stands for -1: unsigned addition wraps, so a first step of 1 lands on node 0. Steps 1 and 3
    // give nodes 0 and 3.
    std::size_t position = static_cast<std::size_t>(-1);
    for (std::uint32_t i = 0; i < entryCount; ++i) {
        Entry entry;
        const std::uint32_t step = reader.Number();
        if (step == 0) throw Damaged("two entries for one node");
        entry.Position = position += step;
        entry.Kinds = reader.Byte();
        // The length of an unknown field cannot be known, so the next entry could not be found.
        // Kinds of 0 would say nothing, and ExtensionBlock writes no such entry.
        if (entry.Kinds == 0 || (entry.Kinds & ~kEveryKind) != 0)
            throw Damaged("an entry of an unknown kind");
        if (entry.Kinds & kWholeName) entry.Name = reader.Text();
        if (entry.Kinds & kWholeUnitName) entry.UnitName = reader.Text();
        if (entry.Kinds & kLocation) {
            entry.File = reader.Number();
            entry.Line = reader.Number();
            // These two checks let ApplyExtensionTable index its paths and cast the line to int
            // without checks of its own.
            if (entry.File >= files.size()) throw Damaged("a location in a file the table lacks");
            if (entry.Line == 0 || entry.Line > INT32_MAX) throw Damaged("a location at no line");
        }
        // Runs while later entries are still unread, so a visitor may have acted on some entries
        // before a throw.
        visit(files, entry);
    }
    if (!reader.AtEnd()) throw Damaged("bytes after the table's last entry");
}

// Does no bounds check: ExtensionTable tests the position first, and ExtensionBlock relies on one
// record per node, in pre-order.
const NodeRecord& RecordAt(std::string_view records, std::size_t position) {
    // The payload was inflated into a block of records.
    return reinterpret_cast<const NodeRecord*>(records.data())[position];
}

}  // namespace

std::string ExtensionBlock(const ClassTree& tree, std::string_view records,
                           const std::string& folder) {
    // Collected apart from the table because the file list, which comes first there, is complete
    // only after the walk.
    std::string entries;
    // The keys and `files` are views, so the path texts must stay alive until the table is written
    // below.
    std::unordered_map<std::string_view, std::uint32_t> fileNumbers;
    std::vector<std::string_view> files;
    std::uint32_t entryCount = 0;
    std::size_t position = 0;
    std::size_t previous = static_cast<std::size_t>(-1);
    for (TreeNode node = tree.FirstNode(); node; node = node->Next(), ++position) {
        const NodeRecord& record = RecordAt(records, position);
        const SourceLocation location = node->Location();
        // A name the record holds whole compares equal and costs nothing here; only one that was
        // cut differs.
        const std::uint8_t kinds =
            (node->Caption() != record.Name.Text() ? kWholeName : 0) |
            (node->UnitName() != record.UnitName.Text() ? kWholeUnitName : 0) |
            (location ? kLocation : 0);
        if (kinds == 0) continue;
        AppendNumber(entries, static_cast<std::uint32_t>(position - previous));
        previous = position;
        ++entryCount;
        entries += static_cast<char>(kinds);
        if (kinds & kWholeName) AppendText(entries, node->Caption());
        if (kinds & kWholeUnitName) AppendText(entries, node->UnitName());
        if (kinds & kLocation) {
            // The size before the append is the index the new path will get, so a file's number is
            // its place in `files`. Later nodes from that file reuse it.
            const auto [number, fresh] =
                fileNumbers.try_emplace(location.File, static_cast<std::uint32_t>(files.size()));
            if (fresh) files.push_back(location.File);
            AppendNumber(entries, number->second);
            AppendNumber(entries, static_cast<std::uint32_t>(location.Line));
        }
    }
    if (entryCount == 0) return {};

    std::string table;
    AppendNumber(table, static_cast<std::uint32_t>(files.size()));
    for (const std::string_view file : files) AppendText(table, StoredPath(file, folder));
    AppendNumber(table, entryCount);
    table += entries;

    std::string block = CompressToZlib(table);
    // Taken before any trailer byte is added, so the sum is the finished length: a stream of 100
    // bytes gives 124. The numbers after it must keep the order ExtensionTable reads them in.
    AppendNumber(block, static_cast<std::uint32_t>(block.size() + kExtensionTrailerSize));
    AppendNumber(block, kVersion);
    AppendNumber(block, static_cast<std::uint32_t>(table.size()));
    AppendNumber(block, Checksum(records, table));
    block += kMagic;
    return block;
}

// Accepts any tail of 24 bytes or more. The length is only what the trailer claims, so a caller
// must compare it with the bytes it has.
std::optional<std::size_t> ExtensionBlockLength(std::string_view trailer) {
    if (trailer.size() < kExtensionTrailerSize || !trailer.ends_with(kMagic)) return std::nullopt;
    std::uint32_t length;
    std::memcpy(&length, trailer.data() + trailer.size() - kExtensionTrailerSize, 4);
    return length;
}

ExtensionTableBytes ExtensionTable(std::string_view block, std::string_view records) {
    // An absent length is unequal to every size, so a block without the closing magic is refused
    // here too.
    if (block.size() < kExtensionTrailerSize || ExtensionBlockLength(block) != block.size())
        throw Damaged("the block is cut short");
    TableReader trailer(block.substr(block.size() - kExtensionTrailerSize));
    trailer.Number();
    const std::uint32_t version = trailer.Number();
    const std::uint32_t tableSize = trailer.Number();
    const std::uint32_t checksum = trailer.Number();
    if (version > kVersion)
        throw Damaged("its version " + std::to_string(version) + " is newer than this program's " +
                      std::to_string(kVersion));
    const std::string_view compressed = block.substr(0, block.size() - kExtensionTrailerSize);
    // This bound and the next come before the allocation, since the claimed size is still
    // unconfirmed. The checksum can be compared only after inflating.
    if (tableSize > compressed.size() * kMaxInflateRatio)
        throw Damaged("its table is larger than its stream can hold");
    const std::size_t recordCount = records.size() / kNodeRecordSize;
    if (tableSize > kTableBytesBeyondRecords + kTableBytesPerRecord * recordCount)
        throw Damaged("its table is larger than its records can need");
    ExtensionTableBytes inflated{std::make_unique_for_overwrite<char[]>(tableSize), tableSize};
    if (!InflateZlibExactly(compressed, inflated.Bytes.get(), tableSize))
        throw Damaged("its table's stream is damaged");
    const std::string_view table = inflated.View();
    if (Checksum(records, table) != checksum)
        throw Damaged(
            "its checksum does not match the records: they were written by another program");

    // Parses the whole table once just to check it. The position is tested before RecordAt uses
    // it, and each name must cut down to what its record holds.
    ForEachEntry(table, [&](const std::vector<std::string_view>&, const Entry& entry) {
        if (entry.Position >= recordCount) throw Damaged("an entry for a node the records lack");
        const NodeRecord& record = RecordAt(records, entry.Position);
        if (((entry.Kinds & kWholeName) &&
             !HoldsCutOf(record.Name.Text(), entry.Name, kNameCapacity)) ||
            ((entry.Kinds & kWholeUnitName) &&
             !HoldsCutOf(record.UnitName.Text(), entry.UnitName, kUnitNameCapacity)))
            throw Damaged("the names of node " + std::to_string(entry.Position) +
                          " do not agree with its record");
    });
    return inflated;
}

void ApplyExtensionTable(std::string_view table, ClassTree& tree, const std::string& folder) {
    // Resolved once per file, not per entry, and indexed by the entry's file number.
    std::vector<std::string> paths;
    ForEachEntry(table, [&](const std::vector<std::string_view>& files, const Entry& entry) {
        // Made at the first entry, the files being read by then.
        if (paths.size() < files.size())
            for (const std::string_view file : files) paths.push_back(PathInMemory(file, folder));
        // Setting names and locations leaves the tree's shape alone, so the remaining positions
        // still point at the right nodes.
        const TreeNode node = tree.NodeAt(static_cast<int>(entry.Position));
        if (entry.Kinds & kWholeName) tree.SetCaption(node, entry.Name);
        if (entry.Kinds & kWholeUnitName) tree.SetUnitName(node, entry.UnitName);
        if (entry.Kinds & kLocation)
            tree.SetLocation(node, {paths[entry.File], static_cast<int>(entry.Line)});
    });
}

}  // namespace core

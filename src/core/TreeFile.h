#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ClassTree.h"
#include "FileBytes.h"
#include "ProgressSink.h"

// The tree file: a 4-byte little-endian payload size, then the payload (one
// NodeRecord per node in pre-order) as one zlib stream, then, when some node
// needs it, the extension block that TreeFileExtension.h describes.
namespace core {

// The most nodes a tree file holds: the payload's size is a signed 32-bit number.
constexpr std::int32_t kMaxTreeFileNodes = static_cast<std::int32_t>(INT32_MAX / kNodeRecordSize);

// The document state that loading and saving share with the settings.
struct FileState {
    std::string CurrentFile;
    std::int32_t SelectedPosition = 0;
    // CurrentFile as this program last loaded or saved it; none when it has not.
    std::optional<FileStamp> CurrentFileStamp;
};

// Whether another program changed or replaced the file since the state's
// load or save of it: only the current file can have been, and only while it
// is there.
bool ChangedByAnotherProgram(const FileState& state, const std::string& fileName);

// The tree of `records`, in pre-order, its shape rebuilt from each record's
// stored depth: a record becomes a child of the nearest earlier node one level
// up. A record at level 0 or below, or the first record, becomes a root; a
// record deeper than one step under the previous node becomes that node's
// child. The node's record takes the depth the node got, so records and tree
// agree however odd the stored levels. A file's records are placed the same way.
ClassTree TreeOfRecords(const std::vector<NodeRecord>& records);

// The tree held in a file's bytes, relative source paths taken to lie
// beneath `folder`. Throws core::Error with the user's message, or
// std::bad_alloc when the tree itself does not fit in memory. An extension
// block that cannot be read is left out, and `extensionProblem`, when
// given, says why; it is left empty when there is no block or it was read.
ClassTree DecodeTreeFile(std::string_view bytes, ProgressSink& progress,
                         const std::string& folder = {}, std::string* extensionProblem = nullptr);
// As above, giving up the file's bytes once they are inflated, so that they
// are not held beside the tree while it is built.
ClassTree DecodeTreeFile(std::string&& bytes, ProgressSink& progress,
                         const std::string& folder = {}, std::string* extensionProblem = nullptr);
// The bytes of the file that stores the tree, for a file in `folder`; a tree
// of more than kMaxTreeFileNodes nodes is refused.
std::string EncodeTreeFile(const ClassTree& tree, ProgressSink& progress,
                           const std::string& folder = {});

// Replaces the tree with the file's, selecting node SelectedPosition (0 when out of
// range) and making the file current. On failure nothing changes. Returns why
// the file's extension block could not be read, when it could not; the tree
// then has the records' names.
std::string LoadTreeFile(ClassTree& tree, FileState& state, const std::string& fileName,
                         ProgressSink& progress);
// Writes the tree to the file and makes it current. On failure the file on
// disk and the state are as they were; a tree of more than `maxNodes` nodes is
// refused before anything is written (tests lower the limit).
void SaveTreeFile(const ClassTree& tree, FileState& state, const std::string& fileName,
                  ProgressSink& progress, std::int32_t maxNodes = kMaxTreeFileNodes);

}  // namespace core

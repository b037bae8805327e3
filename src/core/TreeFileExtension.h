#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "ClassTree.h"

// What a tree file's records cannot hold (class names past 50 bytes, unit
// names past 16, where each class is declared), kept in a block after the
// zlib stream. A reader of the records alone stops at the stream's end and
// never sees it. The block ends the file, so it is found from there:
//
//   table    the table below as one zlib stream
//   trailer  24 bytes, integers little-endian:
//            u32 the block's length, trailer included
//            u32 version, 1
//            u32 the table's length uncompressed
//            u32 CRC-32 of the payload's records followed by the table
//            8 bytes "ORVESSA\x1a"
//
// The table (version 1), integers u32 little-endian, texts as their length
// and their code page 936 bytes:
//
//   the number of source files, then each file's path: relative to the tree
//     file's folder where the source lies beneath it, else absolute
//   the number of entries, then per node that needs one, in pre-order:
//     the positions from the previous entry's node (from -1 for the first)
//     u8 what follows: 1 the whole class name, 2 the whole unit name,
//       4 the source file's number and the line, in that order
//
// A whole name is longer than its record's and cut to the record's size it
// is the record's. A block that disagrees with its records in any of this
// is not read at all.
namespace core {

constexpr std::size_t kExtensionTrailerSize = 24;

// The block for the tree whose records the payload holds, with paths written
// for a tree file in `folder`; empty when no node needs one.
std::string ExtensionBlock(const ClassTree& tree, std::string_view records,
                           const std::string& folder);

// The length of the block that `trailer`, the file's last bytes, ends; none
// when they end no block.
std::optional<std::size_t> ExtensionBlockLength(std::string_view trailer);

// An extension block's table, inflated.
struct ExtensionTableBytes {
    // Left unwritten until inflated, so that a table that claims more than
    // its stream holds costs only what the stream fills.
    std::unique_ptr<char[]> Bytes;
    std::size_t Size = 0;

    std::string_view View() const { return {Bytes.get(), Size}; }
};

// The table of a whole block, checked against the records of the file that
// ends with it. Throws Error saying what is wrong.
ExtensionTableBytes ExtensionTable(std::string_view block, std::string_view records);

// Gives the nodes of a tree just made from the records what a checked table
// holds for them; relative paths lie beneath `folder`.
void ApplyExtensionTable(std::string_view table, ClassTree& tree, const std::string& folder);

}  // namespace core

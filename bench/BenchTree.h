#pragma once

// Synthetic class trees for the benchmarks: seeded, so every run measures
// the same tree. One root, as a class library has, depth up to 12, varied
// branching, class names of 8 to 40 bytes, unit names of 4 to 16 bytes.

#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/ClassTree.h"
#include "core/FileBytes.h"
#include "core/ProgressSink.h"
#include "core/TreeFile.h"

namespace bench {

inline std::string RandomName(std::mt19937& random, int minLength, int maxLength, char first) {
    std::uniform_int_distribution<int> length(minLength, maxLength);
    std::uniform_int_distribution<int> letter(0, 25);
    std::string name(1, first);
    const int n = length(random);
    while (static_cast<int>(name.size()) < n)
        name += static_cast<char>((letter(random) % 2 ? 'a' : 'A') + letter(random));
    return name;
}

inline core::ClassTree MakeTree(int nodes) {
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> step(0, 99);
    std::vector<core::NodeRecord> records;
    int level = 0;
    for (int i = 0; i < nodes; ++i) {
        const int r = step(random);
        if (i == 0)
            level = 0;
        else if (r < 35 && level < 11)
            ++level;  // a first child
        else if (r < 80)
            ;  // a sibling
        else if (level > 1)
            level = std::uniform_int_distribution<int>(1, level)(random);  // back up the tree
        records.push_back(core::MakeNodeRecord(RandomName(random, 8, 40, 'T'),
                                               RandomName(random, 4, 16, 'U'), level));
    }
    return core::TreeOfRecords(records);
}

// The tree file of make(nodes), made once per size; each caller's own
// template argument keeps its own files.
template <core::ClassTree (*make)(int)>
const std::string& CachedTreeFile(int nodes) {
    static std::map<int, std::string> files;
    auto [it, inserted] = files.try_emplace(nodes);
    if (inserted) {
        core::NoProgress progress;
        it->second = core::EncodeTreeFile(make(nodes), progress);
    }
    return it->second;
}

inline const std::string& TreeFileOf(int nodes) {
    return CachedTreeFile<MakeTree>(nodes);
}

// MakeTree(nodes) with every class declared somewhere: a file of about 30
// classes each, in folders of 20 files, at lines ten apart.
inline core::ClassTree MakeTreeWithLocations(int nodes) {
    core::ClassTree tree = MakeTree(nodes);
    constexpr int kClassesPerFile = 30;
    constexpr int kFilesPerFolder = 20;
    int index = 0;
    std::string file;
    for (core::TreeNode node = tree.FirstNode(); node; node = node->Next(), ++index) {
        const int number = index / kClassesPerFile;
        if (index % kClassesPerFile == 0)
            file = "/home/user/projects/library/source/folder" +
                   std::to_string(number / kFilesPerFolder) + "/Unit" + std::to_string(number) +
                   ".pas";
        tree.SetLocation(node, {file, 10 * (index % kClassesPerFile) + 12});
    }
    return tree;
}

inline const std::string& TreeFileWithLocationsOf(int nodes) {
    return CachedTreeFile<MakeTreeWithLocations>(nodes);
}

// TreeFileOf(nodes) written to a file, whose name it returns.
inline std::string TreeFileOnDisk(int nodes) {
    const std::string name = "/tmp/orvessa-bench-" + std::to_string(nodes) + ".dvcl";
    core::WriteFileBytes(name, TreeFileOf(nodes));
    return name;
}

// A chain: every node the only child of the one above.
inline core::ClassTree MakeChain(int depth) {
    std::vector<core::NodeRecord> records;
    for (int level = 0; level < depth; ++level)
        records.push_back(core::MakeNodeRecord("T" + std::to_string(level), "Unit", level));
    return core::TreeOfRecords(records);
}

inline std::string ChainFileOf(int depth) {
    core::NoProgress progress;
    return core::EncodeTreeFile(MakeChain(depth), progress);
}

// One root and all other nodes its children.
inline core::ClassTree MakeFlat(int nodes) {
    std::vector<core::NodeRecord> records;
    for (int i = 0; i < nodes; ++i)
        records.push_back(core::MakeNodeRecord("T" + std::to_string(i), "Unit", i == 0 ? 0 : 1));
    return core::TreeOfRecords(records);
}

}  // namespace bench

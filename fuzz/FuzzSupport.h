#pragma once

// What the fuzz targets share: a check that stops the run with a message (so
// libFuzzer keeps the input), and the properties every tree must have.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/ClassTree.h"
#include "core/Cp936.h"

#define FUZZ_CHECK(condition)                                                                  \
    do {                                                                                       \
        if (!(condition)) {                                                                    \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                      \
        }                                                                                      \
    } while (0)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fuzz {

inline std::string_view Bytes(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// A tree built from records, by the loader or the importer: depths follow the
// parents, each record holds its node's names cut to fit, and the positions
// count the nodes in order.
inline void CheckBuiltTree(const core::ClassTree& tree) {
    int position = 0;
    for (core::TreeNode n = tree.FirstNode(); n; n = n->Next(), ++position) {
        core::TreeNode parent = n->Parent();
        FUZZ_CHECK(n->Level() == (parent ? parent->Level() + 1 : 0));
        FUZZ_CHECK(n->Record().Level == n->Level());
        FUZZ_CHECK(n->Record().Name.Text() == core::CutToBytes(n->Caption(), core::kNameCapacity));
        FUZZ_CHECK(n->Record().UnitName.Text() ==
                   core::CutToBytes(n->UnitName(), core::kUnitNameCapacity));
        FUZZ_CHECK(tree.PositionOf(n) == position);
    }
    FUZZ_CHECK(position == tree.NodeCount());
}

// Node by node in pre-order rather than as outlines, since the outline
// of a deep chain grows with the square of its depth.
inline void CheckSameTree(const core::ClassTree& a, const core::ClassTree& b) {
    FUZZ_CHECK(a.NodeCount() == b.NodeCount());
    core::TreeNode x = a.FirstNode();
    core::TreeNode y = b.FirstNode();
    for (; x && y; x = x->Next(), y = y->Next()) {
        FUZZ_CHECK(x->Level() == y->Level());
        FUZZ_CHECK(x->ChildCount() == y->ChildCount());
        FUZZ_CHECK(x->Caption() == y->Caption());
        FUZZ_CHECK(x->UnitName() == y->UnitName());
        FUZZ_CHECK(x->Location() == y->Location());
    }
    FUZZ_CHECK(!x && !y);
}

}  // namespace fuzz

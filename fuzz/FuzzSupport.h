#pragma once

// What the fuzz targets share: a check that stops the run with a message (so
// libFuzzer keeps the input), and the properties every tree must have.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "ClassTree.h"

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
// parents, each record agrees with its node, texts fit their records, and the
// absolute indices count the nodes in order.
inline void CheckBuiltTree(const core::ClassTree& tree) {
    int index = 0;
    for (const core::TTreeNode* n = tree.GetFirstNode(); n; n = n->GetNext(), ++index) {
        const core::TTreeNode* parent = n->Parent();
        FUZZ_CHECK(n->Level() == (parent ? parent->Level() + 1 : 0));
        FUZZ_CHECK(n->Data().Level == n->Level());
        FUZZ_CHECK(n->Text() == n->Data().Name.Text());
        FUZZ_CHECK(n->Text().size() <= 50);
        FUZZ_CHECK(n->Data().UnitName.Text().size() <= 16);
        FUZZ_CHECK(tree.AbsoluteIndex(n) == index);
    }
    FUZZ_CHECK(index == tree.Count());
}

// Node by node in absolute order rather than as outlines, since the outline
// of a deep chain grows with the square of its depth.
inline void CheckSameTree(const core::ClassTree& a, const core::ClassTree& b) {
    FUZZ_CHECK(a.Count() == b.Count());
    const core::TTreeNode* x = a.GetFirstNode();
    const core::TTreeNode* y = b.GetFirstNode();
    for (; x && y; x = x->GetNext(), y = y->GetNext()) {
        FUZZ_CHECK(x->Level() == y->Level());
        FUZZ_CHECK(x->Count() == y->Count());
        FUZZ_CHECK(x->Text() == y->Text());
        FUZZ_CHECK(x->Data().UnitName.Text() == y->Data().UnitName.Text());
    }
    FUZZ_CHECK(!x && !y);
}

}  // namespace fuzz

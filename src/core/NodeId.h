#pragma once

#include <cstdint>

namespace core {

// A node's number in its tree's storage, stable while the node exists.
using NodeId = std::uint32_t;

// Names no node: no selection, no branch held, the parent of a branch's top
// while it is out of the tree, and what follows the last node in pre-order.
constexpr NodeId kNoNode = 0xFFFFFFFF;

}  // namespace core

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestSupport.h"
#include "core/NodeStore.h"
#include "core/PositionIndex.h"

using core::kHolder;
using core::NodeId;

namespace {

using Records = std::vector<std::pair<int, std::string>>;

// A store and its index, edited as a tree edits them: the index hears of each
// edit before the links change. Nodes are named by their records.
class IndexedStore {
  public:
    explicit IndexedStore(const Records& records) : m_index(m_store, 0) {
        const std::string payload = testing_support::Payload(records);
        auto block = std::make_unique<std::byte[]>(payload.size());
        std::memcpy(block.get(), payload.data(), payload.size());
        m_store.PlaceRecords(std::move(block), records.size(), [](const core::NodeRecord&) {});
        m_index = core::PositionIndex(m_store, static_cast<int>(records.size()));
    }

    void Append(const std::string& name, const char* parentName) {
        const NodeId parent = Holder(parentName);
        const bool atEnd = m_index.OpensForAppend(parent);
        const NodeId id = m_store.NewNode(core::MakeNodeRecord(name, "", 0));
        const int row = m_store.Links[parent].ChildCount;
        if (atEnd) {
            m_store.InsertChild(parent, row, id);
            m_index.AppendedAtEnd(id);
        } else {
            m_index.ChangesAt(parent, row);
            m_store.LinkBranch(id, parent, row);
        }
    }
    void Delete(const char* name) { m_store.FreeBranch(Unlink(Id(name))); }
    void Hold(const char* name) { m_held[name] = Unlink(Id(name)); }
    void PutBack(const char* name, const char* parentName, int row) {
        const NodeId holder = Holder(parentName);
        m_index.ChangesAt(holder, row);
        m_store.LinkBranch(m_held.at(name), holder, row);
        m_held.erase(name);
    }
    // To child `row` of the parent as the list is once the node has left it.
    void Move(const char* name, const char* parentName, int row) {
        const NodeId id = Id(name);
        const NodeId oldParent = m_store.Links[id].Parent;
        const int oldRow = m_store.Links[id].Row;
        const NodeId newParent = Holder(parentName);
        m_index.ChangesAt(oldParent, oldRow);
        m_index.ChangesAt(newParent, newParent == oldParent && row > oldRow ? row + 1 : row);
        m_store.UnlinkBranch(id);
        m_store.LinkBranch(id, newParent, row);
    }

    // The nodes in pre-order, by a walk of the lists of children alone.
    std::vector<NodeId> Walk() const {
        std::vector<NodeId> order;
        WalkBelow(kHolder, order);
        return order;
    }
    std::string Names() const {
        std::string names;
        for (NodeId id : Walk()) names += std::string(names.empty() ? "" : " ") + Name(id);
        return names;
    }
    int NodeCount() const { return m_store.Links[kHolder].BranchSize - 1; }
    const core::PositionIndex& Index() const { return m_index; }
    std::string Name(NodeId id) const { return std::string(m_store.Record(id).Name.Text()); }

  private:
    void WalkBelow(NodeId holder, std::vector<NodeId>& order) const {
        for (int row = 0; row < m_store.Links[holder].ChildCount; ++row) {
            order.push_back(m_store.Child(holder, row));
            WalkBelow(order.back(), order);
        }
    }
    NodeId Id(const char* name) const {
        for (NodeId id : Walk())
            if (Name(id) == name) return id;
        ADD_FAILURE() << "no node " << name;
        return kHolder;
    }
    NodeId Holder(const char* name) const { return name ? Id(name) : kHolder; }
    NodeId Unlink(NodeId id) {
        m_index.ChangesAt(m_store.Links[id].Parent, m_store.Links[id].Row);
        m_store.UnlinkBranch(id);
        return id;
    }

    core::NodeStore m_store;
    core::PositionIndex m_index;
    std::map<std::string, NodeId> m_held;
};

// What a view looks up right after an edit, while the index still counts:
// the last node's position, then the nodes at both ends.
void ExpectFirstLookups(const IndexedStore& tree) {
    const std::vector<NodeId> order = tree.Walk();
    if (order.empty()) return;
    const int last = static_cast<int>(order.size()) - 1;
    EXPECT_EQ(last, tree.Index().PositionOf(order.back())) << tree.Name(order.back());
    EXPECT_EQ(order.back(), tree.Index().NodeAt(last));
    EXPECT_EQ(order.front(), tree.Index().NodeAt(0));
}

// Every position both ways, from the end backwards, which lists the
// positions once counting them has cost as much.
void ExpectAllLookups(const IndexedStore& tree) {
    const std::vector<NodeId> order = tree.Walk();
    ASSERT_EQ(static_cast<int>(order.size()), tree.NodeCount());
    for (int position = static_cast<int>(order.size()) - 1; position >= 0; --position) {
        EXPECT_EQ(position, tree.Index().PositionOf(order[position])) << tree.Name(order[position]);
        EXPECT_EQ(tree.Name(order[position]), tree.Name(tree.Index().NodeAt(position)));
    }
}

struct Step {
    enum Kind { Append, Delete, Hold, PutBack, Move } kind;
    const char* node;
    const char* parent = nullptr;  // null: the roots
    int row = 0;
};

struct EditCase {
    const char* name;
    Records loaded;
    std::vector<Step> steps;
    const char* expected;  // the names in pre-order after the last step
};

const EditCase kEditCases[] = {
    {"appends at the end of a loaded tree, then one in the middle",
     {{0, "A"}, {1, "B"}, {2, "C"}, {0, "D"}},
     {{Step::Append, "E", "D"},
      {Step::Append, "F", "E"},
      {Step::Append, "G"},
      {Step::Append, "H", "F"},
      {Step::Append, "I"}},
     "A B C D E F H G I"},
    {"a tree grown from nothing, its numbers reused",
     {},
     {{Step::Append, "A"},
      {Step::Append, "B", "A"},
      {Step::Append, "C", "B"},
      {Step::Append, "D"},
      {Step::Append, "E", "A"},
      {Step::Delete, "D"},
      {Step::Append, "F"}},
     "A B C E F"},
    {"inserts in the middle",
     {{0, "A"}, {1, "B"}, {1, "C"}, {0, "D"}, {1, "E"}},
     {{Step::Append, "X", "A"},
      {Step::Append, "Y", "B"},
      {Step::Append, "Z"},
      {Step::Append, "W", "X"}},
     "A B Y C X W D E Z"},
    {"deletes at the end, in the middle and at the front, down to nothing",
     {{0, "A"}, {1, "B"}, {2, "C"}, {1, "D"}, {0, "E"}, {1, "F"}},
     {{Step::Delete, "F"},
      {Step::Append, "G", "E"},
      {Step::Delete, "G"},
      {Step::Delete, "B"},
      {Step::Delete, "A"},
      {Step::Delete, "E"},
      {Step::Append, "H"}},
     "H"},
    {"moves forward, back, within a list and into the last branch",
     {{0, "A"}, {1, "B"}, {2, "C"}, {1, "D"}, {0, "E"}, {1, "F"}, {2, "G"}},
     {{Step::Append, "H", "G"},
      {Step::Move, "F", nullptr, 0},
      {Step::Move, "F", nullptr, 1},
      {Step::Move, "B", "E", 0},
      {Step::Move, "C", "A", 0},
      {Step::Move, "D", "A", 0},
      {Step::Move, "F", "B", 0},
      {Step::Move, "A", "H", 0}},
     "E B F G H A D C"},
    {"branches held out and put back elsewhere",
     {{0, "A"}, {1, "B"}, {2, "C"}, {0, "D"}, {1, "E"}},
     {{Step::Hold, "B"},
      {Step::Append, "X", "D"},
      {Step::PutBack, "B", "D", 1},
      {Step::Hold, "A"},
      {Step::Append, "Y"},
      {Step::PutBack, "A", nullptr, 1}},
     "D E B C X A Y"},
};

// Each case runs twice: with every position looked up after each step, so
// that each edit starts from a listed index, and with only the first lookups,
// so that edits follow edits while positions are still counted.
TEST(PositionIndexTest, LookupsAgreeWithAWalkAfterEachEdit) {
    for (const EditCase& c : kEditCases) {
        for (bool lookUpAll : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (lookUpAll ? ", all looked up" : ", few looked up"));
            IndexedStore tree(c.loaded);
            ExpectAllLookups(tree);
            for (const Step& step : c.steps) {
                SCOPED_TRACE(step.node);
                switch (step.kind) {
                    case Step::Append:
                        tree.Append(step.node, step.parent);
                        break;
                    case Step::Delete:
                        tree.Delete(step.node);
                        break;
                    case Step::Hold:
                        tree.Hold(step.node);
                        break;
                    case Step::PutBack:
                        tree.PutBack(step.node, step.parent, step.row);
                        break;
                    case Step::Move:
                        tree.Move(step.node, step.parent, step.row);
                        break;
                }
                ExpectFirstLookups(tree);
                if (lookUpAll) ExpectAllLookups(tree);
                if (HasFailure()) return;
            }
            EXPECT_EQ(c.expected, tree.Names());
            ExpectAllLookups(tree);
        }
    }
}

// Lookups made between edits without listing, each one counting from branch
// sizes, stay right however many edits pile up.
TEST(PositionIndexTest, CountedLookupsStayRightAcrossManyEdits) {
    Records records;
    for (int i = 0; i < 200; ++i) records.push_back({i % 5 == 0 ? 0 : 1, "n" + std::to_string(i)});
    IndexedStore tree(records);
    for (int i = 0; i < 40; ++i) {
        const std::string name = "n" + std::to_string(i * 5 + 2);
        tree.Move(name.c_str(), nullptr, i);
        // The earlier roots are the nodes moved before it, all leaves.
        ASSERT_EQ(name, tree.Name(tree.Index().NodeAt(i)));
        ASSERT_EQ(i, tree.Index().PositionOf(tree.Walk()[i])) << name;
    }
    ExpectAllLookups(tree);
}

}  // namespace

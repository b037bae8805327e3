// Edits through the undo history, as the window makes them, at 1,000,000
// nodes in three shapes: the benchmark tree, a chain 1,000,000 deep, and one
// root with 999,999 children. After an edit the tree counts positions from
// branch sizes, so each timed step ends with the lookups the window makes
// next; an untimed undo after it gives every step the same tree.
#include <benchmark/benchmark.h>

#include "BenchTree.h"
#include "core/UndoHistory.h"

namespace {

constexpr int kNodes = 1000000;

enum class Shape { Tree, Chain, Flat };

core::ClassTree MakeShape(Shape shape) {
    switch (shape) {
        case Shape::Tree:
            return bench::MakeTree(kNodes);
        case Shape::Chain:
            return bench::MakeChain(kNodes);
        case Shape::Flat:
            return bench::MakeFlat(kNodes);
    }
    return {};
}

core::TreeNode LastInBranch(core::TreeNode node) {
    while (node->HasChildren()) node = node->Child(node->ChildCount() - 1);
    return node;
}

// The tree with its history and the nodes the edits work on: the node
// halfway through in pre-order, moved under the node a quarter through, and
// the last leaf of its branch, deleted. The probe lies after every edit.
struct EditedTree {
    explicit EditedTree(Shape shape)
        : tree(MakeShape(shape)),
          history(tree),
          middle(tree.NodeAt(kNodes / 2)),
          quarter(tree.NodeAt(kNodes / 4)),
          leaf(LastInBranch(middle)),
          probe(tree.NodeAt(kNodes * 3 / 4)) {}

    // Where an edit would leave the probe or refuse the move, the step would
    // measure something else.
    bool Valid() const { return leaf != probe && !quarter->IsInBranchOf(middle); }

    void AddChild() {
        history.Add(middle, "TAdded", core::MakeNodeRecord("TAdded", "UAdded", middle->Level() + 1),
                    "add");
    }
    void MoveBranch() { history.MoveTo(middle, quarter, "move"); }
    void DeleteLeaf() { history.Delete(leaf, "delete"); }

    void LookUpPositionAfterEdit() const { benchmark::DoNotOptimize(tree.PositionOf(probe)); }
    void LookUpNodeAfterEdit() const {
        benchmark::DoNotOptimize(tree.NodeAt(tree.NodeCount() - 1));
    }
    void LookUpAfterEdit() const {
        LookUpPositionAfterEdit();
        LookUpNodeAfterEdit();
    }

    core::ClassTree tree;
    core::UndoHistory history;
    core::TreeNode middle;
    core::TreeNode quarter;
    core::TreeNode leaf;
    core::TreeNode probe;
};

// Each iteration runs `before` untimed, `step` timed, then `after` untimed,
// which brings the tree back as it was.
template <typename Before, typename Step, typename After>
void RunSteps(benchmark::State& state, Shape shape, Before before, Step step, After after) {
    EditedTree edited(shape);
    if (!edited.Valid()) {
        state.SkipWithError("the shape gives no edit to measure");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        before(edited);
        state.ResumeTiming();
        step(edited);
        state.PauseTiming();
        after(edited);
        state.ResumeTiming();
    }
}

void Nothing(EditedTree&) {}
void Undo(EditedTree& e) {
    e.history.Undo();
}

// An edit with the lookups after it, timed, then undone untimed.
template <typename Edit>
void RunEdit(benchmark::State& state, Shape shape, Edit edit) {
    RunSteps(
        state, shape, Nothing,
        [&](EditedTree& e) {
            edit(e);
            e.LookUpAfterEdit();
        },
        Undo);
}

void BM_EditAddChild(benchmark::State& state, Shape shape) {
    RunEdit(state, shape, [](EditedTree& e) { e.AddChild(); });
}

void BM_EditMoveBranch(benchmark::State& state, Shape shape) {
    RunEdit(state, shape, [](EditedTree& e) { e.MoveBranch(); });
}

void BM_EditDeleteLeaf(benchmark::State& state, Shape shape) {
    RunEdit(state, shape, [](EditedTree& e) { e.DeleteLeaf(); });
}

// Undo and redo of a branch moved.
void BM_EditUndo(benchmark::State& state, Shape shape) {
    RunSteps(
        state, shape, [](EditedTree& e) { e.MoveBranch(); },
        [](EditedTree& e) {
            e.history.Undo();
            e.LookUpAfterEdit();
        },
        Nothing);
}

void BM_EditRedo(benchmark::State& state, Shape shape) {
    RunSteps(
        state, shape,
        [](EditedTree& e) {
            e.MoveBranch();
            e.history.Undo();
        },
        [](EditedTree& e) {
            e.history.Redo();
            e.LookUpAfterEdit();
        },
        Undo);
}

// Each lookup alone, the first after an edit (a child added).
void RunLookUpAfterAdd(benchmark::State& state, Shape shape, void (EditedTree::*lookUp)() const) {
    RunSteps(
        state, shape, [](EditedTree& e) { e.AddChild(); }, [&](EditedTree& e) { (e.*lookUp)(); },
        Undo);
}

void BM_EditThenNodeAt(benchmark::State& state, Shape shape) {
    RunLookUpAfterAdd(state, shape, &EditedTree::LookUpNodeAfterEdit);
}

void BM_EditThenPositionOf(benchmark::State& state, Shape shape) {
    RunLookUpAfterAdd(state, shape, &EditedTree::LookUpPositionAfterEdit);
}

void BM_EditRename(benchmark::State& state) {
    RunEdit(state, Shape::Tree,
            [](EditedTree& e) { e.history.Rename(e.middle, "TRenamed", "rename"); });
}

void BM_EditUnitName(benchmark::State& state) {
    RunEdit(state, Shape::Tree,
            [](EditedTree& e) { e.history.SetUnitName(e.middle, "Changed", "unit name"); });
}

}  // namespace

#define EDIT_RUN Iterations(30)->Unit(benchmark::kMillisecond)
#define SHAPES(edit)                                        \
    BENCHMARK_CAPTURE(edit, tree, Shape::Tree)->EDIT_RUN;   \
    BENCHMARK_CAPTURE(edit, chain, Shape::Chain)->EDIT_RUN; \
    BENCHMARK_CAPTURE(edit, flat, Shape::Flat)->EDIT_RUN
SHAPES(BM_EditAddChild);
SHAPES(BM_EditMoveBranch);
SHAPES(BM_EditDeleteLeaf);
SHAPES(BM_EditUndo);
SHAPES(BM_EditRedo);
SHAPES(BM_EditThenNodeAt);
SHAPES(BM_EditThenPositionOf);
BENCHMARK(BM_EditRename)->EDIT_RUN;
BENCHMARK(BM_EditUnitName)->EDIT_RUN;

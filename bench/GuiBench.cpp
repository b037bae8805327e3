// The window's side at 1,000 to 1,000,000 nodes, offscreen: opening a file
// until the tree is shown (beside the core load alone), expanding everything
// (all at once, and as the root's whole branch), scrolling to the last node,
// opening a chain at its bottom, expanding a chain and deleting it expanded,
// saving through the menu with the longest stretch the window stops
// answering, the memory the view adds, and the locator's list after a keystroke.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>

#include "BenchTree.h"
#include "ScriptedDialogs.h"
#include "app/ClassTreeModel.h"
#include "app/CommandIds.h"
#include "app/LocatorPanel.h"
#include "app/MainWindow.h"
#include "core/FileBytes.h"

namespace {

std::unique_ptr<MainWindow> ShownWindow(
    std::unique_ptr<ScriptedDialogs> dialogs = std::make_unique<ScriptedDialogs>()) {
    auto window = std::make_unique<MainWindow>(
        std::move(dialogs), core::StartFiles{.settingsFile = "/tmp/orvessa-bench.ini"});
    window->resize(400, 800);
    window->show();
    QApplication::processEvents();
    return window;
}

// Lays out and paints what is on screen now.
void ShowNow(MainWindow& window) {
    QApplication::processEvents();
    window.treeView()->viewport()->repaint();
}

void BM_CoreLoadFromDisk(benchmark::State& state) {
    const std::string name = bench::TreeFileOnDisk(state.range(0));
    core::NoProgress progress;
    for (auto _ : state)
        benchmark::DoNotOptimize(core::DecodeTreeFile(core::ReadFileBytes(name), progress));
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_WindowOpenUntilShown(benchmark::State& state) {
    const std::string name = bench::TreeFileOnDisk(state.range(0));
    auto window = ShownWindow();
    for (auto _ : state) {
        window->loadTreeFile(name);
        ShowNow(*window);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::string ChainFileOnDisk(int depth) {
    const std::string name = "/tmp/orvessa-bench-chain-" + std::to_string(depth) + ".dvcl";
    core::WriteFileBytes(name, bench::ChainFileOf(depth));
    return name;
}

// Every node expanded, until shown; collapsed again untimed.
void RunFullExpand(benchmark::State& state, const std::string& fileName) {
    auto window = ShownWindow();
    window->loadTreeFile(fileName);
    for (auto _ : state) {
        window->tree().FullExpand();
        ShowNow(*window);
        state.PauseTiming();
        window->tree().FullCollapse();
        ShowNow(*window);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_FullExpand(benchmark::State& state) {
    RunFullExpand(state, bench::TreeFileOnDisk(state.range(0)));
}

// The view shows the top ClassTreeModel::kLevelsShown levels of the chain.
void BM_ChainFullExpand(benchmark::State& state) {
    RunFullExpand(state, ChainFileOnDisk(state.range(0)));
}

// The user deletes the chain's root while every node is expanded, through
// the menu and its confirmation, until the view shows the empty tree.
void BM_ChainDeleteExpanded(benchmark::State& state) {
    const std::string name = ChainFileOnDisk(state.range(0));
    auto dialogs = std::make_unique<ScriptedDialogs>();
    ScriptedDialogs& answers = *dialogs;
    auto window = ShownWindow(std::move(dialogs));
    for (auto _ : state) {
        state.PauseTiming();
        window->fileState().SelectedPosition = 0;
        window->loadTreeFile(name);
        window->tree().FullExpand();
        ShowNow(*window);
        // Enables Delete by the selection.
        emit window->findChild<QMenu*>(commands::NodeMenu)->aboutToShow();
        answers.ButtonAnswers.push_back(QMessageBox::Yes);
        state.ResumeTiming();
        window->command(commands::Delete)->trigger();
        ShowNow(*window);
        if (window->tree().NodeCount() != 0) {
            state.SkipWithError("the chain was not deleted");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// Expanding the current node's whole branch, here the one root's: the tree.
void BM_ExpandCurrentBranch(benchmark::State& state) {
    const std::string name = bench::TreeFileOnDisk(state.range(0));
    auto window = ShownWindow();
    window->loadTreeFile(name);
    core::ClassTree& tree = window->tree();
    // Clicked first, as the user picks the node to expand.
    window->treeView()->setCurrentIndex(window->model().indexOf(tree.FirstNode()));
    for (auto _ : state) {
        tree.Expand(tree.FirstNode(), true);
        ShowNow(*window);
        state.PauseTiming();
        tree.FullCollapse();
        ShowNow(*window);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_ScrollToLastNode(benchmark::State& state) {
    const std::string name = bench::TreeFileOnDisk(state.range(0));
    auto window = ShownWindow();
    window->loadTreeFile(name);
    window->tree().FullExpand();
    ShowNow(*window);
    core::ClassTree& tree = window->tree();
    for (auto _ : state) {
        tree.Select(tree.NodeAt(tree.NodeCount() - 1));
        ShowNow(*window);
        state.PauseTiming();
        tree.Select(tree.FirstNode());
        ShowNow(*window);
        state.ResumeTiming();
    }
}

// Opening a chain with its bottom node remembered, as at start-up: the view
// reveals the node's path as deep as it shows.
void BM_OpenChainAtItsBottom(benchmark::State& state) {
    const int depth = static_cast<int>(state.range(0));
    const std::string name = ChainFileOnDisk(depth);
    auto window = ShownWindow();
    for (auto _ : state) {
        window->fileState().SelectedPosition = depth - 1;
        window->loadTreeFile(name);
        ShowNow(*window);
    }
    state.SetItemsProcessed(state.iterations() * depth);
}

// Save from the menu, as the user does: the whole save, and the longest gap
// between two runs of a 5 ms timer on the window's thread, the time the
// window could neither paint nor answer.
void BM_WindowSave(benchmark::State& state) {
    const std::string name = bench::TreeFileOnDisk(state.range(0));
    auto window = ShownWindow();
    window->loadTreeFile(name);
    emit window->findChild<QMenu*>(commands::StartMenu)->aboutToShow();  // enables Save by the tree
    QElapsedTimer clock;
    qint64 lastTick = 0;
    qint64 longestPause = 0;
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longestPause = std::max(longestPause, clock.elapsed() - lastTick);
        lastTick = clock.elapsed();
    });
    tick.start();
    for (auto _ : state) {
        clock.start();
        lastTick = 0;
        window->command(commands::SaveFile)->trigger();
        longestPause = std::max(longestPause, clock.elapsed() - lastTick);
    }
    state.counters["longest_pause_ms"] = static_cast<double>(longestPause);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

std::size_t HeapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// What showing a loaded tree adds to the core's memory, per node, before any
// node is expanded.
void BM_ViewMemoryPerNode(benchmark::State& state) {
    const std::string name = bench::TreeFileOnDisk(state.range(0));
    core::NoProgress progress;
    for (auto _ : state) {
        auto window = ShownWindow();
        const std::size_t empty = HeapBytesInUse();
        core::ClassTree loaded = core::DecodeTreeFile(core::ReadFileBytes(name), progress);
        loaded.PositionOf(loaded.FirstNode());
        const std::size_t coreOnly = HeapBytesInUse();
        window->tree().Assign(std::move(loaded));
        ShowNow(*window);
        state.counters["core_bytes_per_node"] =
            static_cast<double>(coreOnly - empty) / state.range(0);
        state.counters["view_bytes_per_node"] =
            (static_cast<double>(HeapBytesInUse()) - static_cast<double>(coreOnly)) /
            state.range(0);
    }
}

// The user has typed "ta" into the locator and types "b": from the keystroke
// until the list shows the hits of "tab", with the longest turn of the event
// loop meanwhile, the time the window could not answer the next keystroke.
void BM_LocatorKeystroke(benchmark::State& state) {
    const std::string name = bench::TreeFileOnDisk(state.range(0));
    auto window = ShownWindow();
    window->loadTreeFile(name);
    emit window->findChild<QMenu*>(commands::NodeMenu)->aboutToShow();  // enables it by the tree
    const std::size_t heapBeforeLocator = HeapBytesInUse();
    window->command(commands::LocateClass)->trigger();
    LocatorPanel& locator = *window->locator();
    const auto waitForList = [&] {
        qint64 longestTurn = 0;
        QElapsedTimer turn;
        while (!locator.isUpToDate()) {
            turn.start();
            QApplication::processEvents();
            longestTurn = std::max(longestTurn, turn.nsecsElapsed());
        }
        locator.list()->viewport()->repaint();
        return longestTurn;
    };
    qint64 longestTurn = 0;
    for (auto _ : state) {
        state.PauseTiming();
        locator.field()->setText("ta");
        waitForList();
        state.ResumeTiming();
        QKeyEvent key(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
        QElapsedTimer keystroke;
        keystroke.start();
        QApplication::sendEvent(locator.field(), &key);
        longestTurn = std::max({longestTurn, keystroke.nsecsElapsed(), waitForList()});
    }
    state.counters["hits"] = locator.list()->topLevelItemCount();
    // What the locator holds once used: its widgets, its rows and its last search.
    state.counters["locator_heap_kib"] =
        (static_cast<double>(HeapBytesInUse()) - static_cast<double>(heapBeforeLocator)) / 1024;
    state.counters["longest_pause_ms"] = static_cast<double>(longestTurn) / 1e6;
}

}  // namespace

#define SIZES Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_CoreLoadFromDisk)->SIZES;
BENCHMARK(BM_WindowOpenUntilShown)->SIZES;
BENCHMARK(BM_FullExpand)->SIZES;
BENCHMARK(BM_ChainFullExpand)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ChainDeleteExpanded)->Arg(100000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExpandCurrentBranch)->SIZES->Arg(300000);
BENCHMARK(BM_ScrollToLastNode)->SIZES;
BENCHMARK(BM_OpenChainAtItsBottom)
    ->Arg(10000)
    ->Arg(200000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowSave)->SIZES;
BENCHMARK(BM_LocatorKeystroke)->SIZES;
BENCHMARK(BM_ViewMemoryPerNode)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}

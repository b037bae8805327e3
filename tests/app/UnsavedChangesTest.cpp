// The window never drops edits without a word: it shows when the tree differs
// from its file, and asks before exit, open and refresh replace it.

#include <gtest/gtest.h>

#include <QMessageBox>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "WindowFixture.h"
#include "app/CommandIds.h"
#include "core/UpdateLock.h"

using namespace testing_support;

namespace {

// Depth and caption, parents before their children: TComponent lies under TPersistent, while
// Exception goes back to depth 1 under TObject. TComponent is thus a leaf, and deleting it leaves
// the other three as they are.
const std::vector<std::pair<int, std::string>> kRecords = {
    {0, "TObject"}, {1, "TPersistent"}, {2, "TComponent"}, {1, "Exception"}};
// Shares no caption with kRecords, so finding TOther proves that the other file's tree is there.
const std::vector<std::pair<int, std::string>> kOtherRecords = {{0, "TOther"}};

class UnsavedChangesTest : public WindowTest {
  protected:
    std::string TreePath() const { return dir / "vcl.dvcl"; }

    // The window as started with kRecords in the last file.
    MainWindow& StartLoaded() {
        // The tree file and the settings entry that names it must both be in place before the
        // window starts. Writing them anew also undoes what an earlier case saved.
        WriteFile(TreePath(), TreeFileBytes(Payload(kRecords)));
        WriteFile(IniPath(), "[lastfile]\nLastPathSave=" + TreePath() + "\n");
        return StartActive();
    }
    // Deletes a leaf as the user does, through the menu.
    void DeleteNode(MainWindow& window, const char* caption) {
        Click(window, caption);
        // Answers the delete command's own confirmation. The record is cleared afterwards, so that
        // the first message a test then sees comes from the command it is testing.
        dialogs->ButtonAnswers = {QMessageBox::Yes};
        Pick(window, commands::Delete);
        dialogs->Messages.clear();
    }
    // The title and whether the window shows itself modified.
    std::string Title() const {
        // windowTitle() returns the text with Qt's [*] placeholder still in it, whether modified
        // or not, so the modified flag is added as a separate mark.
        return window->windowTitle().toStdString() + (window->isWindowModified() ? " (*)" : "");
    }
    // Expects the save question as the first message and exactly the texts of `after` behind it,
    // in that order. The ASSERT leaves only this helper; the calling test goes on.
    void ExpectQuestionOnly(const std::vector<QString>& after = {}) {
        ASSERT_FALSE(dialogs->Messages.empty()) << "nothing asked";
        const AskedMessage& question = dialogs->Messages[0];
        EXPECT_EQ(Q("树已修改，是否保存？"), question.Text);
        EXPECT_EQ("Orvessa", question.Caption);
        EXPECT_EQ((std::vector{QMessageBox::Yes, QMessageBox::No, QMessageBox::Cancel}),
                  question.Style.buttons);
        std::vector<QString> rest = dialogs->MessageTexts();
        rest.erase(rest.begin());
        EXPECT_EQ(after, rest) << Shown();
    }
};

TEST_F(UnsavedChangesTest, TitleShowsTheFileAndWhetherTheTreeDiffersFromIt) {
    Start();
    EXPECT_EQ("Orvessa", Title());
    window->close();

    StartLoaded();
    EXPECT_EQ("vcl.dvcl[*] - Orvessa", Title());
    const std::string newFile = dir / "new.dvcl";
    // The steps run in order on one window, so each title builds on the steps before it. Modified
    // means different from what was last saved, not merely having something to undo: undo right
    // after the save sets the mark, and redo clears it.
    struct Step {
        const char* label;
        std::function<void()> act;
        const char* title;
    } steps[] = {
        {"delete", [&] { DeleteNode(*window, "TComponent"); }, "vcl.dvcl[*] - Orvessa (*)"},
        {"undo", [&] { Pick(*window, commands::Undo); }, "vcl.dvcl[*] - Orvessa"},
        {"redo", [&] { Pick(*window, commands::Redo); }, "vcl.dvcl[*] - Orvessa (*)"},
        {"save", [&] { Pick(*window, commands::SaveFile); }, "vcl.dvcl[*] - Orvessa"},
        {"undo past the save", [&] { Pick(*window, commands::Undo); }, "vcl.dvcl[*] - Orvessa (*)"},
        {"redo to the save", [&] { Pick(*window, commands::Redo); }, "vcl.dvcl[*] - Orvessa"},
        // New leaves the tree on screen and its new file empty, and keeps the history.
        {"new",
         [&] {
             dialogs->FileAnswers = {Q(newFile)};
             Pick(*window, commands::NewFile);
         },
         "new.dvcl[*] - Orvessa (*)"},
        {"undo after new", [&] { Pick(*window, commands::Undo); }, "new.dvcl[*] - Orvessa (*)"},
        {"save as",
         [&] {
             // Given without a suffix; the title expected below shows that .dvcl is added.
             dialogs->FileAnswers = {Q(dir / "other")};
             Pick(*window, commands::SaveFileAs);
         },
         "other.dvcl[*] - Orvessa"},
        {"refresh", [&] { Pick(*window, commands::ReloadFile); }, "other.dvcl[*] - Orvessa"},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(step.title, Title()) << step.label;
    }
    // None of these asked whether to save.
    for (const QString& text : dialogs->MessageTexts()) EXPECT_NE(Q("树已修改，是否保存？"), text);
}

// With nothing on screen, the tree and its new empty file agree, so there is no mark, unlike New
// on a loaded tree in the steps above.
TEST_F(UnsavedChangesTest, NewOnAnEmptyTreeLeavesItUnmodified) {
    MainWindow& window = Start();
    dialogs->FileAnswers = {Q(dir / "new.dvcl")};
    Pick(window, commands::NewFile);
    EXPECT_EQ("new.dvcl[*] - Orvessa", Title());
}

// Exit, open and refresh ask about a modified tree; Yes saves first and goes
// on only once saved, No goes on, Cancel stops.
TEST_F(UnsavedChangesTest, ExitOpenAndRefreshAskBeforeDroppingEdits) {
    const std::string other = dir / "other.dvcl";
    WriteFile(other, TreeFileBytes(Payload(kOtherRecords)));
    // Both expected trees go through the same outline conversion as the file read back later, so
    // like is compared with like.
    const std::string original = OutlineOfTreeFile(TreeFileBytes(Payload(kRecords)));
    const std::string edited = OutlineOfTreeFile(
        TreeFileBytes(Payload({{0, "TObject"}, {1, "TPersistent"}, {1, "Exception"}})));
    // The folder "gone" is not created, so a save to this path fails.
    const std::string unreachable = dir / "gone/vcl.dvcl";
    struct Command {
        const char* id;  // "exit" for closing the window
        // Judges by what the window shows afterwards whether the command was carried out, not by
        // the messages.
        std::function<bool(MainWindow&)> wentOn;
    };
    const Command exit{"exit", [](MainWindow& w) { return !w.isVisible(); }};
    auto has = [](MainWindow& w, std::string_view caption) {
        for (core::TreeNode n = w.tree().FirstNode(); n; n = n->Next())
            if (n->Caption() == caption) return true;
        return false;
    };
    const Command open{commands::OpenFile, [&](MainWindow& w) { return has(w, "TOther"); }};
    const Command refresh{commands::ReloadFile,
                          [&](MainWindow& w) { return has(w, "TComponent"); }};
    struct Case {
        const char* label;
        Command command;
        QMessageBox::StandardButton answer;
        bool saveFails;
        bool wentOn;
        // Whether the file at TreePath() must hold the edit. When the save is made to fail it was
        // aimed at another path, so this file must still hold the original tree.
        bool saved;
    } cases[] = {
        {"exit, yes", exit, QMessageBox::Yes, false, true, true},
        {"exit, no", exit, QMessageBox::No, false, true, false},
        {"exit, cancel", exit, QMessageBox::Cancel, false, false, false},
        {"exit, yes, save fails", exit, QMessageBox::Yes, true, false, false},
        {"open, yes", open, QMessageBox::Yes, false, true, true},
        {"open, no", open, QMessageBox::No, false, true, false},
        {"open, cancel", open, QMessageBox::Cancel, false, false, false},
        {"open, yes, save fails", open, QMessageBox::Yes, true, false, false},
        // Refresh after a save brings back the saved edit, so went on is told
        // by the reloaded node that the edit had deleted.
        {"refresh, no", refresh, QMessageBox::No, false, true, false},
        {"refresh, cancel", refresh, QMessageBox::Cancel, false, false, false},
        {"refresh, yes, save fails", refresh, QMessageBox::Yes, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MainWindow& window = StartLoaded();
        DeleteNode(window, "TComponent");
        // Redirected only after loading, so that the load succeeds and just the save fails.
        if (c.saveFails) window.fileState().CurrentFile = unreachable;
        // Assigned rather than appended, which drops answers an earlier case left unused. The file
        // answer matters to the open command alone.
        dialogs->ButtonAnswers = {c.answer};
        dialogs->FileAnswers = {Q(other)};
        if (std::string_view(c.command.id) == "exit")
            window.close();
        else
            Pick(window, c.command.id);

        // A save made on the way to another command adds no success box of its own, so after Yes
        // the question stands alone, or is followed only by the refresh's message. A failed save
        // adds its error.
        if (c.saveFails)
            ExpectQuestionOnly({Q("Cannot create file " + unreachable + ".")});
        else if (std::string_view(c.command.id) == commands::ReloadFile && c.wentOn)
            ExpectQuestionOnly({Q("刷新成功！")});
        else
            ExpectQuestionOnly();
        EXPECT_EQ(c.wentOn, c.command.wentOn(window));
        EXPECT_EQ(c.saved ? edited : original, OutlineOfTreeFile(ReadFile(TreePath())))
            << "the tree file";
        // A case that stopped leaves a modified window open; No lets it close before the next case
        // starts another.
        dialogs->ButtonAnswers = {QMessageBox::No};
        window.close();
    }
}

TEST_F(UnsavedChangesTest, RefreshAfterSavingShowsTheSavedTreeUnmodified) {
    MainWindow& window = StartLoaded();
    DeleteNode(window, "TComponent");
    // Taken after the deletion and before the refresh. The file and the reloaded tree must both
    // match it, which shows that the save came before the reload.
    const std::string edited = TreeOutline(window.tree());
    dialogs->ButtonAnswers = {QMessageBox::Yes};
    Pick(window, commands::ReloadFile);
    ExpectQuestionOnly({Q("刷新成功！")});
    EXPECT_EQ(edited, OutlineOfTreeFile(ReadFile(TreePath())));
    EXPECT_EQ(edited, TreeOutline(window.tree()));
    EXPECT_FALSE(window.isWindowModified());
}

TEST_F(UnsavedChangesTest, YesWithoutACurrentFileSavesAsANewFile) {
    for (bool named : {true, false}) {
        SCOPED_TRACE(named ? "named" : "save as cancelled");
        MainWindow& window = Start();
        Pick(window, commands::AddRoot);  // a tree built from scratch, never saved
        dialogs->ButtonAnswers = {QMessageBox::Yes};
        // An empty optional stands for cancelling the file dialog. The tree is then still unsaved,
        // so the exit must stop and the window stay.
        dialogs->FileAnswers = {named ? std::optional(Q(dir / "fresh")) : std::nullopt};
        window.close();
        ExpectQuestionOnly();
        ASSERT_EQ(1u, dialogs->Files.size());
        EXPECT_TRUE(dialogs->Files[0].Save);
        EXPECT_EQ(named, !window.isVisible());
        EXPECT_EQ(named, std::filesystem::exists(dir / "fresh.dvcl"));
        if (named) {
            EXPECT_EQ("newnode0\t\n", OutlineOfTreeFile(ReadFile(dir / "fresh.dvcl")));
        }
        dialogs->ButtonAnswers = {QMessageBox::No};
        window.close();
        // Removes the saved file and the settings, so that the second round again begins without a
        // current file and cannot find the first round's result.
        std::filesystem::remove(dir / "fresh.dvcl");
        std::filesystem::remove(IniPath());
    }
}

// A caption still being typed in place is part of the tree on screen.
TEST_F(UnsavedChangesTest, ACaptionBeingTypedCountsAsAnEdit) {
    const std::string original = OutlineOfTreeFile(TreeFileBytes(Payload(kRecords)));
    struct Case {
        const char* label;
        const char* command;  // "exit" for closing the window
        QMessageBox::StandardButton answer;
        // Whether the first message is the save question. The plain save has none, and its first
        // message is a different one.
        bool asked;
        bool savedRenamed;
        bool shownRenamed;
    } cases[] = {
        {"exit, cancel", "exit", QMessageBox::Cancel, true, false, true},
        {"refresh, no", commands::ReloadFile, QMessageBox::No, true, false, false},
        {"save", commands::SaveFile, QMessageBox::Ok, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        MainWindow& window = StartLoaded();
        Click(window, "TPersistent");
        Pick(window, commands::Rename);
        // The rename is not confirmed: the in-place editor is still open when the command arrives,
        // so the command itself has to take the typed text into the tree.
        Type(Editor(window), "TRenamed");
        dialogs->ButtonAnswers = {c.answer};
        if (std::string_view(c.command) == "exit")
            window.close();
        else
            Pick(window, c.command);

        ASSERT_FALSE(dialogs->Messages.empty());
        EXPECT_EQ(c.asked, dialogs->Messages[0].Text == Q("树已修改，是否保存？")) << Shown();
        const std::string saved = OutlineOfTreeFile(ReadFile(TreePath()));
        EXPECT_EQ(c.savedRenamed, saved.find("TRenamed") != std::string::npos) << saved;
        const std::string shown = TreeOutline(window.tree());
        EXPECT_EQ(c.shownRenamed, shown.find("TRenamed") != std::string::npos) << shown;
        // Modified exactly when the new caption is on screen but not in the file. That holds for
        // the cancelled exit; after the save both have it, and after the refresh neither does.
        EXPECT_EQ(c.shownRenamed && !c.savedRenamed, window.isWindowModified());
        dialogs->ButtonAnswers = {QMessageBox::No};
        window.close();
    }
}

TEST_F(UnsavedChangesTest, AnUnmodifiedTreeIsNeverAskedAbout) {
    MainWindow& window = StartLoaded();
    DeleteNode(window, "TComponent");
    Pick(window, commands::Undo);  // undone: the tree is as its file holds it again
    dialogs->FileAnswers = {Q(dir / "vcl.dvcl")};
    Pick(window, commands::OpenFile);
    Pick(window, commands::ReloadFile);
    window.close();
    // The one message is the refresh's. Opening the same file and closing the window must add
    // none.
    EXPECT_EQ(std::vector<QString>{Q("刷新成功！")}, dialogs->MessageTexts());
    EXPECT_FALSE(window.isVisible());
}

// Another program changed the file since the window loaded it: a save asks
// before overwriting; No leaves the file and the tree as they are, also when
// the save was the exit question's Yes.
TEST_F(UnsavedChangesTest, ASaveOverAFileAnotherProgramChangedAsksFirst) {
    MainWindow& window = StartLoaded();
    DeleteNode(window, "TComponent");
    const std::string theirs = TreeFileBytes(Payload(kOtherRecords));
    const auto loaded = std::filesystem::last_write_time(TreePath());
    WriteFile(TreePath(), theirs);
    // Moved a full second past the loaded time, so the change is visible even where file times are
    // coarse.
    std::filesystem::last_write_time(TreePath(), loaded + std::chrono::seconds(1));
    const QString question = Q("文件已被其他程序修改，是否覆盖？");

    dialogs->ButtonAnswers = {QMessageBox::No};
    Pick(window, commands::SaveFile);
    EXPECT_EQ(std::vector<QString>{question}, dialogs->MessageTexts());
    EXPECT_EQ((std::vector{QMessageBox::Yes, QMessageBox::No}), dialogs->Messages[0].Style.buttons);
    EXPECT_EQ(theirs, ReadFile(TreePath()));
    EXPECT_TRUE(window.isWindowModified());

    // Exit: "save?" Yes, "overwrite?" No: the window stays with the edit.
    dialogs->Messages.clear();
    // Used up in order: Yes to the save question, then No to the overwrite question that this save
    // raises.
    dialogs->ButtonAnswers = {QMessageBox::Yes, QMessageBox::No};
    window.close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(theirs, ReadFile(TreePath()));
    ASSERT_EQ(2u, dialogs->Messages.size()) << Shown();
    EXPECT_EQ(question, dialogs->Messages[1].Text);

    dialogs->Messages.clear();
    // One answer for two boxes: Yes overwrites, and the success message gets its default button
    // because the queue is empty by then.
    dialogs->ButtonAnswers = {QMessageBox::Yes};
    Pick(window, commands::SaveFile);
    EXPECT_EQ((std::vector<QString>{question, Q("保存成功！")}), dialogs->MessageTexts());
    // The window's tree replaces the other program's content entirely; nothing of TOther is merged
    // in.
    EXPECT_EQ(
        "TObject\tUTObject\n"
        "   TPersistent\tUTPersistent\n"
        "   Exception\tUException\n",
        OutlineOfTreeFile(ReadFile(TreePath())));
    EXPECT_FALSE(window.isWindowModified());

    // Its own save is no other program's change.
    dialogs->Messages.clear();
    // Passes without a question only if the save before it also renewed the file state that the
    // window compares with.
    Pick(window, commands::SaveFile);
    EXPECT_EQ(std::vector<QString>{Q("保存成功！")}, dialogs->MessageTexts());
}

// A save waits while another program holds the file's update lock, and then
// sees that program's change.
TEST_F(UnsavedChangesTest, ASaveWaitsForAnUpdateUnderWayAndThenAsks) {
    MainWindow& window = StartLoaded();
    DeleteNode(window, "TComponent");
    const auto loaded = std::filesystem::last_write_time(TreePath());
    std::atomic<bool> locked{false};
    std::thread other([&] {
        // Held until the lambda returns, so the new content and its time are both in place before
        // a waiting save can go on.
        const core::UpdateLock lock(TreePath());
        locked = true;
        // Gives the save time to arrive while the lock is held. A save that did not wait would
        // find the file unchanged and write without asking.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        WriteFile(TreePath(), TreeFileBytes(Payload(kOtherRecords)));
        std::filesystem::last_write_time(TreePath(), loaded + std::chrono::seconds(1));
    });
    while (!locked) std::this_thread::yield();
    // Reached only once the other thread has the lock, so the save cannot get in first.
    dialogs->ButtonAnswers = {QMessageBox::No};
    Pick(window, commands::SaveFile);
    // Joined before the checks: a std::thread destroyed while still joinable would end the whole
    // program.
    other.join();
    EXPECT_EQ(std::vector<QString>{Q("文件已被其他程序修改，是否覆盖？")}, dialogs->MessageTexts());
    EXPECT_EQ("TOther\tUTOther\n", OutlineOfTreeFile(ReadFile(TreePath())));
}

}  // namespace

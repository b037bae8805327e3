/*
 * Checks message boxes, the text and title used to display exceptions, and file dialogs, mostly by
 * walking tables of cases. Two tests build a real QMessageBox and inspect it without showing it.
 * The answer test hands showMessage a ScriptedDialogs, which supplies the button press and records
 * the text and caption. Only the save dialog test runs a modal dialog, so it queues its typing
 * before the call that blocks. Widgets need a QApplication to exist before these bodies run.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <optional>

#include "ScriptedDialogs.h"
#include "TestSupport.h"
#include "app/MessageBoxes.h"

using Button = QMessageBox::StandardButton;

TEST(MessageBoxTest, KindsChooseButtonsIconAndDefault) {
    struct Case {
        MessageKind kind;
        std::vector<Button> buttons;
        QMessageBox::Icon icon;
        Button defaultButton;
    } cases[] = {
        {MessageKind::Information, {Button::Ok}, QMessageBox::Information, Button::Ok},
        {MessageKind::ConfirmDefaultNo,
         {Button::Yes, Button::No},
         QMessageBox::Question,
         Button::No},
        {MessageKind::Error, {Button::Ok}, QMessageBox::Critical, Button::Ok},
        {MessageKind::ConfirmDefaultYes,
         {Button::Yes, Button::No},
         QMessageBox::Question,
         Button::Yes},
        {MessageKind::YesNoCancelDefaultYes,
         {Button::Yes, Button::No, Button::Cancel},
         QMessageBox::Question,
         Button::Yes},
        {MessageKind::YesNoCancelDefaultNo,
         {Button::Yes, Button::No, Button::Cancel},
         QMessageBox::Question,
         Button::No},
        {MessageKind::YesNoCancelDefaultCancel,
         {Button::Yes, Button::No, Button::Cancel},
         QMessageBox::Question,
         Button::Cancel},
        {MessageKind::AbortRetryIgnore,
         {Button::Abort, Button::Retry, Button::Ignore},
         QMessageBox::Question,
         Button::Ignore},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        // The box has a null parent, so no Qt object would delete it and the unique_ptr has to.
        std::unique_ptr<QMessageBox> box(
            createMessageBox(nullptr, "text", "caption", styleOf(c.kind), {}));
        // Both lists are sorted so that the comparison covers which buttons exist and how often,
        // not their positions. A button without a standard code would appear as NoButton and fail
        // it.
        std::vector<Button> shown;
        for (QAbstractButton* b : box->buttons()) shown.push_back(box->standardButton(b));
        std::sort(shown.begin(), shown.end());
        std::vector<Button> expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, shown);
        EXPECT_EQ(c.icon, box->icon());
        // Compares pointers: the default must be the very button the box holds for that code. The
        // check of the button set above covers the case where button() finds none and gives null.
        EXPECT_EQ(box->button(c.defaultButton), box->defaultButton());
        EXPECT_EQ("caption", box->windowTitle());
        EXPECT_EQ("text", box->text());
    }
}

TEST(MessageBoxTest, DetailsAreReadOnlyTextBehindTheirOwnButton) {
    std::unique_ptr<QMessageBox> box(createMessageBox(nullptr, "text", "caption",
                                                      styleOf(MessageKind::Information),
                                                      "a.pas:1: one\nb.pas:2: two"));
    EXPECT_EQ("a.pas:1: one\nb.pas:2: two", box->detailedText());
    // QMessageBox makes this text edit itself once it has detailed text, so it is found by type.
    // The assertion is fatal because the pointer is used next.
    auto* details = box->findChild<QTextEdit*>();
    ASSERT_NE(nullptr, details);
    EXPECT_TRUE(details->isReadOnly());
    EXPECT_EQ(2, box->buttons().size()) << "OK and Show Details...";
}

TEST(MessageBoxTest, AnswersWithThePressedButton) {
    struct Case {
        MessageKind kind;
        Button pressed;
        Answer answer;
    } cases[] = {
        {MessageKind::Information, Button::Ok, Answer::Ok},
        {MessageKind::ConfirmDefaultNo, Button::Yes, Answer::Yes},
        {MessageKind::ConfirmDefaultNo, Button::No, Answer::No},
        {MessageKind::YesNoCancelDefaultYes, Button::Cancel, Answer::Cancel},
        {MessageKind::AbortRetryIgnore, Button::Abort, Answer::Abort},
        {MessageKind::AbortRetryIgnore, Button::Retry, Answer::Retry},
        {MessageKind::AbortRetryIgnore, Button::Ignore, Answer::Ignore},
        // Closing the box without a button.
        {MessageKind::ConfirmDefaultNo, Button::NoButton, Answer::Cancel},
    };
    for (const Case& c : cases) {
        // A fresh object for each case keeps the count of recorded messages at 1. The last case
        // answers Cancel although a ConfirmDefaultNo box has no Cancel button, so callers must
        // expect that answer from a plain yes/no question too.
        ScriptedDialogs dialogs;
        dialogs.ButtonAnswers = {c.pressed};
        EXPECT_EQ(c.answer, showMessage(dialogs, "q", "^^", c.kind)) << static_cast<int>(c.kind);
        ASSERT_EQ(1u, dialogs.Messages.size());
        EXPECT_EQ("q", dialogs.Messages[0].Text);
        EXPECT_EQ("^^", dialogs.Messages[0].Caption);
    }
}

// The last character is compared by its code, not tested for being punctuation. "." is 46, so a
// blank (32) or "-" (45) leaves the text alone, while "?" (63) or a letter gets the stop. Empty
// text has no last character and becomes ".".
TEST(ExceptionDisplayTest, TextGetsAFullStopUnlessItEndsInOneOrBefore) {
    struct Case {
        const char* message;
        const char* shown;
    } cases[] = {
        {"Stream read error", "Stream read error."},
        {"error", "error."},
        {"Cannot create file ", "Cannot create file "},  // a blank is before "."
        {"Done.", "Done."},
        {"Really?", "Really?."},  // "?" comes after "."
        {"a-", "a-"},
        {"", "."},
    };
    for (const Case& c : cases) EXPECT_EQ(c.shown, exceptionText(c.message)) << c.message;
}

// The folder goes first, then everything from the first dot, then the case is changed:
// "/x/my.tool.exe" gives "my.tool.exe", "my" and "My". Cutting at the dot before removing the
// folder would break "/a.b/app_tests". Letters after the first become lower case, as TREE shows.
TEST(ExceptionDisplayTest, TitleIsTheExecutableNameUpToItsFirstDot) {
    struct Case {
        const char* path;
        const char* title;
    } cases[] = {
        {"/opt/orvessa/orvessa", "Orvessa"},
        {"/x/TREE.EXE", "Tree"},
        {"/x/my.tool.exe", "My"},
        {"/a.b/app_tests", "App_tests"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.title, applicationTitle(c.path)) << c.path;
}

// The input alternates label and pattern, split by "|"; Qt wants entries joined by ";;" with the
// pattern in parentheses. "Text|*.txt" therefore gains " (*.txt)", while "All(*)|*" already
// carries its pattern and stays as it is. fileDialogFilter also appends an entry for all files.
TEST(DialogsTest, FiltersBecomeQtNameFilters) {
    EXPECT_EQ(QString::fromUtf8("DELPHI的VCL树文件(*.dvcl)"),
              qtNameFilter(QString::fromUtf8("DELPHI的VCL树文件(*.dvcl)|*.dvcl")));
    EXPECT_EQ("Text (*.txt);;All(*)", qtNameFilter("Text|*.txt|All(*)|*"));
    EXPECT_EQ(QString::fromUtf8("Text (*.txt);;所有文件 (*)"), fileDialogFilter("Text|*.txt"));
}

// The real save dialog, typed into as the user does: blanks around the name
// go before the dialog completes it, and it opens in the folder it is given.
TEST(DialogsTest, SaveDialogDropsBlanksAroundTheTypedName) {
    testing_support::TempDir dir;
    const QString folder = QString::fromStdString(dir.Path().string());
    // The suffix is added only to a name without one: "plain" becomes "plain.dvcl", but "vcl.bak"
    // keeps its own ending.
    struct Case {
        const char* typed;
        const char* written;
    } cases[] = {
        {"  spaced  ", "spaced.dvcl"},
        {"\tvcl.bak \n", "vcl.bak"},
        {"plain", "plain.dvcl"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        QString openedIn;
        QStringList filters;
        // saveFileName blocks until the dialog closes, so the typing is queued first and runs
        // inside the dialog's own event loop. The locals captured by reference are still alive
        // then, since the call has not returned.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(nullptr, dialog);
            // Folder and filters are read before the Return key below, which accepts the dialog
            // and ends it.
            openedIn = dialog->directory().absolutePath();
            filters = dialog->nameFilters();
            // This is the object name of the name field in Qt's own file dialog; a native platform
            // dialog would have no such child.
            auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(nullptr, name);
            name->setText(QString::fromUtf8(c.typed));
            QTest::keyClick(name, Qt::Key_Return);
        });
        QtDialogs dialogs(nullptr);
        const std::optional<QString> chosen =
            dialogs.saveFileName(QString::fromUtf8("树(*.dvcl)|*.dvcl"), "dvcl", folder);
        ASSERT_TRUE(chosen.has_value());
        EXPECT_EQ(folder + "/" + c.written, *chosen);
        EXPECT_EQ(folder, openedIn);
        EXPECT_EQ((QStringList{QString::fromUtf8("树(*.dvcl)"), QString::fromUtf8("所有文件 (*)")}),
                  filters);
    }
}

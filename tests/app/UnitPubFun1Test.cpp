/*
 * Checks the message box helpers and the small text functions around them. A kind number is looked
 * up as a style, the style becomes a real box whose buttons are inspected, and MsgBox is then run
 * against scripted dialogs to see which identifier it returns. The remaining tests feed fixed
 * strings to the functions that shape exception texts, titles and file filters.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QPushButton>
#include <memory>

#include "ScriptedDialogs.h"
#include "UnitPubFun1.h"

using Button = QMessageBox::StandardButton;

TEST(MsgBoxTest, KindsChooseButtonsIconAndDefault) {
    struct Case {
        int kind;
        std::vector<Button> buttons;
        QMessageBox::Icon icon;
        Button defaultButton;
    } cases[] = {
        {0, {Button::Ok}, QMessageBox::Information, Button::Ok},
        {1, {Button::Yes, Button::No}, QMessageBox::Question, Button::No},
        {2, {Button::Ok}, QMessageBox::Critical, Button::Ok},
        {3, {Button::Yes, Button::No}, QMessageBox::Question, Button::Yes},
        {4, {Button::Yes, Button::No, Button::Cancel}, QMessageBox::Question, Button::Yes},
        {5, {Button::Yes, Button::No, Button::Cancel}, QMessageBox::Question, Button::No},
        {6, {Button::Yes, Button::No, Button::Cancel}, QMessageBox::Question, Button::Cancel},
        {7, {Button::Abort, Button::Retry, Button::Ignore}, QMessageBox::Question, Button::Ignore},
    };
    for (const Case& c : cases) {
        const TMsgBoxStyle* style = MsgBoxStyle(c.kind);
        ASSERT_NE(nullptr, style) << c.kind;
        std::unique_ptr<QMessageBox> box(CreateMessageBox(nullptr, "text", "caption", *style));
        std::vector<Button> shown;
        for (QAbstractButton* b : box->buttons()) shown.push_back(box->standardButton(b));
        // Both lists are sorted, so only the set of buttons counts and not the order in which the
        // box lists them.
        std::sort(shown.begin(), shown.end());
        std::vector<Button> expected = c.buttons;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(expected, shown) << c.kind;
        EXPECT_EQ(c.icon, box->icon()) << c.kind;
        // Compares the button objects themselves: the default must be the very button that stands
        // for the expected choice.
        EXPECT_EQ(box->button(c.defaultButton), box->defaultButton()) << c.kind;
        EXPECT_EQ("caption", box->windowTitle());
        EXPECT_EQ("text", box->text());
    }
}

TEST(MsgBoxTest, ReturnsTheIdentifierOfThePressedButton) {
    struct Case {
        int kind;
        Button pressed;
        int result;
    } cases[] = {
        {0, Button::Ok, IDOK},         {1, Button::Yes, IDYES},     {1, Button::No, IDNO},
        {4, Button::Cancel, IDCANCEL}, {7, Button::Abort, IDABORT}, {7, Button::Retry, IDRETRY},
        {7, Button::Ignore, IDIGNORE},
    };
    for (const Case& c : cases) {
        // Fresh dialogs for each case, so the one queued answer is the button this call sees
        // pressed.
        ScriptedDialogs dialogs;
        dialogs.ButtonAnswers = {c.pressed};
        EXPECT_EQ(c.result, MsgBox(dialogs, "q", "^^", c.kind)) << c.kind;
    }
}

TEST(MsgBoxTest, ConvertsCodePage936AndShowsNothingForUnknownKinds) {
    ScriptedDialogs dialogs;
    EXPECT_EQ(IDOK, MsgBox(dialogs, "\xb1\xa3\xb4\xe6\xb3\xc9\xb9\xa6\xa3\xa1", "^^", 0));
    ASSERT_EQ(1u, dialogs.Messages.size());
    EXPECT_EQ(QString::fromUtf8("保存成功！"), dialogs.Messages[0].Text);
    EXPECT_EQ("^^", dialogs.Messages[0].Caption);

    // Kinds run from 0 to 7. Outside that range the result is 0 and no box appears, so the count
    // stays at the one message shown above.
    for (int kind : {-1, 8, 100}) EXPECT_EQ(0, MsgBox(dialogs, "q", "^^", kind)) << kind;
    EXPECT_EQ(1u, dialogs.Messages.size());
}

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
    // The last character decides by its code: "-" and a blank come before "." and stay as they
    // are, while letters and "?" come after it and get a full stop.
    for (const Case& c : cases) EXPECT_EQ(c.shown, ExceptionText(c.message)) << c.message;
}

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
    // Only the file name counts, so the dot in "/a.b/" cuts nothing. The first letter becomes
    // upper case and the rest lower: "TREE.EXE" gives "Tree".
    for (const Case& c : cases) EXPECT_EQ(c.title, ApplicationTitle(c.path)) << c.path;
}

TEST(DialogsTest, FiltersBecomeQtNameFilters) {
    EXPECT_EQ(QString::fromUtf8("DELPHI的VCL树文件(*.dvcl)"),
              QtNameFilter(QString::fromUtf8("DELPHI的VCL树文件(*.dvcl)|*.dvcl")));
    // "Text" has no pattern in its caption, so "(*.txt)" is added; "All(*)" already shows one and
    // is kept as it is.
    EXPECT_EQ("Text (*.txt);;All(*)", QtNameFilter("Text|*.txt|All(*)|*"));
}

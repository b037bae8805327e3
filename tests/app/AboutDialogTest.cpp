/*
 * Opens the about box through the window's command and checks its texts, layout, painted look and
 * links. The command does not return while the box is up, so each test passes its checks as a
 * lambda, which WhileModal runs from a timer inside the box's own event loop before closing it.
 * Each test calls Start before OpenAbout. Values that must outlive the box are copied out of the
 * lambda.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <vector>

#include "DesktopStandIn.h"
#include "WindowFixture.h"
#include "app/CommandIds.h"

using namespace testing_support;

namespace {

// The cast limits this to dialogs, so other top-level windows stay open for the rest of the test.
void CloseStrayDialogs() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QDialog*>(w) && w->isVisible()) w->close();
}

// Runs `open`, which should show a modal window; `inspect` is given that
// window once its loop runs, and the window is closed afterwards whatever
// `inspect` found, so a failing check never leaves the loop running.
void WhileModal(const std::function<void()>& open, const std::function<void(QWidget&)>& inspect) {
    bool seen = false;
    QObject timerOwner;  // a timer that never fired dies with this call
    // Queued before `open`, which blocks until the window closes. A zero timer fires on the next
    // turn of an event loop, here the one the window runs.
    QTimer::singleShot(0, &timerOwner, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        // With no modal window `seen` stays false and the check after `open` fails; closing
        // visible dialogs lets `open` return if one of them is holding it.
        if (!modal) {
            CloseStrayDialogs();
            return;
        }
        seen = true;
        inspect(*modal);
        // A fatal assertion in `inspect` returns only from that lambda, so this line still runs.
        modal->close();
    });
    open();
    EXPECT_TRUE(seen) << "no modal window was shown";
    CloseStrayDialogs();
}

// Records a missing label as a failure but returns null rather than stopping, so callers test the
// result and go on with the other labels.
QLabel* LabelOf(QWidget& form, const char* name) {
    QLabel* label = form.findChild<QLabel*>(name);
    EXPECT_NE(nullptr, label) << name;
    return label;
}

class AboutBoxTest : public WindowTest {
  protected:
    void OpenAbout(const std::function<void(QWidget&)>& inspect) {
        // The trigger returns only once the box is closed, so what `inspect` stored can be read
        // right after this call.
        WhileModal([this] { window->command(commands::About)->trigger(); }, inspect);
    }
};

TEST_F(AboutBoxTest, ShowsItsTextsInPlaceWithTheirLook) {
    Start();
    OpenAbout([](QWidget& form) {
        EXPECT_EQ(Q("欢迎常来"), form.windowTitle());
        EXPECT_EQ(QSize(275, 220), form.size());
        // Minimum and maximum equal to the size mean that the box cannot be resized.
        EXPECT_EQ(QSize(275, 220), form.minimumSize());
        EXPECT_EQ(QSize(275, 220), form.maximumSize());

        struct Case {
            const char* name;
            const char* text;
            QPoint position;
        } cases[] = {
            {"Label2", "关于Orvessa", {50, 23}},
            {"Label1", "Morvane工作室", {105, 67}},
            {"Label3", "Quorrelt", {105, 91}},
            {"Label4", "欢迎来信", {113, 110}},
            {"Label5",
             "随着DELPHI的升级，VCL树可能会发生一些变化，所以本工具采用动态编辑的方式来添加删除修"
             "改，以便适应DELPHI的升级！",
             {13, 149}},
        };
        for (const Case& c : cases) {
            QLabel* label = LabelOf(form, c.name);
            if (!label) continue;
            EXPECT_EQ(Q(c.text), label->text()) << c.name;
            // A widget's position is relative to its parent, so these numbers do not depend on
            // where the box is on the screen.
            EXPECT_EQ(c.position, label->pos()) << c.name;
            EXPECT_TRUE(label->isVisible()) << c.name;
        }

        if (QLabel* note = LabelOf(form, "Label5")) {
            EXPECT_EQ(QSize(216, 48), note->size());
            EXPECT_TRUE(note->wordWrap());
        }
        if (QLabel* heading = LabelOf(form, "Label2")) {
            EXPECT_TRUE(heading->font().bold());
            EXPECT_EQ(16, heading->font().pixelSize());
            EXPECT_FALSE(heading->font().underline());
            EXPECT_EQ(QColor(Qt::red), heading->palette().color(heading->foregroundRole()));
        }
        for (const char* name : {"Label1", "Label3", "Label4"}) {
            QLabel* link = LabelOf(form, name);
            if (!link) continue;
            EXPECT_TRUE(link->font().underline()) << name;
            EXPECT_FALSE(link->font().bold()) << name;
            EXPECT_EQ(12, link->font().pixelSize()) << name;
            EXPECT_EQ(QColor(Qt::blue), link->palette().color(link->foregroundRole())) << name;
            EXPECT_EQ(Qt::PointingHandCursor, link->cursor().shape()) << name;
        }
    });
}

// The longest run of pixels of the wanted colour along one row.
int LongestRun(const QImage& image, bool (*wanted)(QRgb)) {
    int longest = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0, run = 0; x < image.width(); ++x) {
            // The count starts anew on each row, so runs never join across rows. Pixels yes, yes,
            // no, yes, yes, yes count 1, 2, 0, 1, 2, 3 and give 3.
            run = wanted(image.pixel(x, y)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    return longest;
}

// Takes only nearly pure blue: (0, 0, 255) passes, while a glyph edge blended halfway into white,
// about (128, 128, 255), fails on red and green.
bool IsBlue(QRgb c) {
    return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80;
}
bool IsRed(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80;
}

// What is painted, not what the labels say of themselves: a heading measured in the dialog's
// smaller font is cut, and an underline can be in a link's font yet not painted.
TEST_F(AboutBoxTest, HeadingIsPaintedWholeAndLinksUnderlinedInBlue) {
    Start();
    OpenAbout([](QWidget& form) {
        if (QLabel* heading = LabelOf(form, "Label2")) {
            const int advance = heading->fontMetrics().horizontalAdvance(heading->text());
            EXPECT_GE(heading->width(), advance);
            EXPECT_TRUE(form.rect().contains(heading->geometry()));
            // The grab renders the label as it would appear, so the checks below see pixels and
            // not font or palette settings.
            const QImage image = heading->grab().toImage();
            EXPECT_GE(LongestRun(image, IsRed), 3) << "the heading is red";
            EXPECT_EQ(0, LongestRun(image, IsBlue));
        }
        for (const char* name : {"Label1", "Label3", "Label4"}) {
            QLabel* link = LabelOf(form, name);
            if (!link) continue;
            const QImage image = link->grab().toImage();
            // The advance is in logical pixels and the image in device pixels. A text 60 wide at
            // ratio 2 spans 120 pixels, and the run must reach 108 of them.
            const int advance = link->fontMetrics().horizontalAdvance(link->text());
            // Glyphs give short runs; only an underline runs under the whole text.
            EXPECT_GE(LongestRun(image, IsBlue), advance * image.devicePixelRatio() * 0.9) << name;
            EXPECT_GE(link->width(), advance) << name;
        }
    });
}

TEST_F(AboutBoxTest, EachOpeningShowsAFreshBoxAtTheSamePlace) {
    Start();
    // A QPointer turns null when its object is destroyed, which a plain pointer could not show.
    QPointer<QWidget> first;
    QPoint firstPosition;
    OpenAbout([&](QWidget& form) {
        first = &form;
        firstPosition = form.pos();
        // Marks the object itself. A new box may be given the old one's address, so comparing
        // pointers would not tell them apart.
        form.setProperty("openedBefore", true);
    });
    EXPECT_TRUE(first.isNull()) << "the closed box is destroyed";
    EXPECT_EQ(QPoint(266, 240), firstPosition);

    OpenAbout([&](QWidget& form) {
        EXPECT_FALSE(form.property("openedBefore").isValid());
        EXPECT_EQ(firstPosition, form.pos());
    });
}

TEST_F(AboutBoxTest, LinkLabelsHandTheirAddressesToTheDesktop) {
    Start();
    // In place before the box opens, so that the clicks below are recorded in it.
    DesktopStandIn desktop;
    struct Case {
        const char* label;
        Qt::MouseButton button;
        std::vector<QString> opened;
    } cases[] = {
        {"Label1", Qt::LeftButton, {"https://www.example.com/"}},
        {"Label3", Qt::LeftButton, {"https://www.example.org/"}},
        {"Label4", Qt::LeftButton, {"mailto:contact@example.com"}},
        {"Label1", Qt::RightButton, {}},
        {"Label2", Qt::LeftButton, {}},
        {"Label5", Qt::LeftButton, {}},
    };
    OpenAbout([&](QWidget& form) {
        for (const Case& c : cases) {
            // Emptied before each click, so that a case sees only what its own click opened; an
            // empty list expects nothing to open, as for a right click or a label that is no link.
            desktop.Opened.clear();
            if (QLabel* label = LabelOf(form, c.label)) QTest::mouseClick(label, c.button);
            EXPECT_EQ(c.opened, desktop.Opened) << c.label << " button " << c.button;
        }
    });
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
}

}  // namespace

#include <gtest/gtest.h>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "WindowFixture.h"
#include "app/DesktopLinks.h"
#include "app/PercentBar.h"
#include "app/ProgressWindow.h"
#include "core/BranchExport.h"
#include "core/Cp936.h"
#include "core/IniFile.h"

using namespace testing_support;
namespace fs = std::filesystem;

// Stands in for the desktop's browser and mail program: records every
// address handed over while it is installed for "https" and "mailto".
class DesktopStandIn : public QObject {
    Q_OBJECT

  public:
    DesktopStandIn() {
        for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, this, "Open");
    }
    ~DesktopStandIn() override {
        for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }

    std::vector<QString> Opened;

  public slots:
    void Open(const QUrl& url) { Opened.push_back(url.toString()); }

  private:
    static constexpr const char* kSchemes[] = {"https", "http", "mailto"};
};

namespace {

// The exception display names the test executable, app_tests.
const QString kExceptionCaption = "App_tests";
const QString kTreeFilter = Q("DELPHI的VCL树文件(*.dvcl)|*.dvcl");

// TPersistent's branch (four nodes, two of them direct children) sits between
// other nodes, holds Chinese, HTML-special characters and a unit name with
// blanks at its ends, so a writer given the wrong node or the wrong branch
// writes other bytes.
struct Rec {
    int level;
    const char* name;
    const char* unit;
};
const Rec kRecords[] = {
    {0, "TObject", "System"},         {1, "TPersistent", " Classes "},
    {2, "TComponent", "Classes"},     {3, "窗体组件", "单元"},
    {2, "TList<T> & Co", "Generics"}, {1, "Exception", "SysUtils"},
    {0, "TInterfacedObject", "Intf"},
};
const char* const kSelected = "TPersistent";
const int kBranchSize = 4;

struct Export {
    const char* label;
    const char* command;
    const char* filter;
    QString suffix;
    // What the command should write, with the core writer.
    core::BranchFormat format;
};

const Export kExports[] = {
    {"form 1", "N16", "文本形式1(*.txt)|*.txt", "txt", core::BranchFormat::IndentedText},
    {"form 2", "N21", "文本形式2(*.txt)|*.txt", "txt", core::BranchFormat::Paths},
    {"html", "N10", "网页形式(*.htm)|*.htm", "htm", core::BranchFormat::Html},
};

// Every file and folder under `root` with its contents ("<dir>" for folders),
// so one comparison shows anything written, replaced or left behind.
std::set<std::string> Listing(const fs::path& root) {
    std::set<std::string> entries;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root))
        entries.insert(e.path().string() + " = " +
                       (e.is_directory() ? "<dir>" : ReadFile(e.path().string())));
    return entries;
}

class ExportTest : public WindowTest {
  protected:
    // The window with kRecords loaded and kSelected selected.
    MainWindow& StartWithTree() {
        std::string payload;
        for (const Rec& r : kRecords)
            payload += RecordBytes(core::MakeNodeRecord(core::Utf8ToCp936(r.name),
                                                        core::Utf8ToCp936(r.unit), r.level));
        WriteFile(dir / "tree.dvcl", TreeFileBytes(payload));
        MainWindow& window = Start();
        window.loadTreeFile(dir / "tree.dvcl");
        window.tree().Select(Selected());
        return window;
    }
    core::TreeNode Selected() { return Find(window->tree(), kSelected); }
    void Run(const Export& e, std::optional<QString> answer) {
        // Not `= {std::move(answer)}`: GCC 12 under the sanitizers takes the moved empty answer
        // for uninitialized.
        dialogs->FileAnswers.assign(1, answer);
        Pick(*window, e.command);
    }
    void ExpectOnlyMessage(const QString& text, const QString& caption) {
        ASSERT_EQ(1u, dialogs->Messages.size()) << Shown();
        EXPECT_EQ(text, dialogs->Messages[0].Text);
        EXPECT_EQ(caption, dialogs->Messages[0].Caption);
    }
    void Reset() {
        dialogs->Messages.clear();
        dialogs->Files.clear();
    }
};

TEST_F(ExportTest, WritesTheSelectedBranchAsTheCoreWriterDoesUnderTheCompletedName) {
    MainWindow& window = StartWithTree();
    fs::create_directory(dir / "out");
    for (const Export& e : kExports) {
        core::NoProgress progress;
        core::ExportBranch(e.format, dir / "expected", Selected(), progress);
        const std::string expected = ReadFile(dir / "expected");
        const std::string completed = dir / ("out/branch." + e.suffix.toStdString());
        struct Case {
            std::string typed;
            std::string written;
        } cases[] = {
            {dir / "out/branch", completed},
            {dir / "out/branch.lst", dir / "out/branch.lst"},
            {"  " + (dir / "out/branch") + " \t", completed},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.label) + ": [" + c.typed + "]");
            Reset();
            WriteFile(c.written, "an older file");  // replaced without a question
            Run(e, Q(c.typed));

            ASSERT_EQ(1u, dialogs->Files.size());
            EXPECT_TRUE(dialogs->Files[0].Save);
            EXPECT_EQ(Q(e.filter), dialogs->Files[0].Filter);
            EXPECT_EQ(e.suffix, dialogs->Files[0].DefaultSuffix);
            EXPECT_EQ(expected, ReadFile(c.written));
            EXPECT_FALSE(fs::exists(dir / "out/branch")) << "the name as typed is not written";
            ExpectOnlyMessage(Q("保存成功！"), "^^");
            EXPECT_FALSE(window.progressWindow().isVisible());
            // Every node of the branch counts, not only the direct children.
            EXPECT_EQ(kBranchSize, window.progressWindow().percentBar()->maximum());
        }
    }
}

// The save dialog offers the selected class's name with the format's
// extension, in the folder of the last export, which the settings keep.
TEST_F(ExportTest, TheDialogSuggestsTheClassNameInTheFolderOfTheLastExport) {
    MainWindow& window = StartWithTree();
    std::filesystem::create_directories(dir / "out");
    QString folder = Q(dir.Path().string());
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.label);
        Run(e, Q(dir / "out/branch"));
        ASSERT_FALSE(dialogs->Files.empty());
        EXPECT_EQ(Q(kSelected) + "." + dialogs->Files.back().DefaultSuffix,
                  dialogs->Files.back().SuggestedName);
        EXPECT_EQ(folder, dialogs->Files.back().Folder);
        folder = Q(dir / "out");
    }
    window.close();
    EXPECT_EQ(dir / "out", core::IniFile(IniPath()).ReadString("export", "LastFolder", ""));
}

TEST_F(ExportTest, CancelledEmptyOrWithoutSelectionWritesAndShowsNothing) {
    MainWindow& window = StartWithTree();
    const std::set<std::string> before = Listing(dir.Path());
    for (const Export& e : kExports) {
        SCOPED_TRACE(e.label);
        window.tree().Select(Selected());
        Run(e, std::nullopt);
        Run(e, QString());
        window.tree().Select(nullptr);
        Run(e, Q(dir / "unselected"));
        EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
        EXPECT_EQ(before, Listing(dir.Path()));
        EXPECT_FALSE(window.progressWindow().isVisible());
    }
}

TEST_F(ExportTest, FileThatCannotBeCreatedIsShownByTheExceptionDisplayOnly) {
    MainWindow& window = StartWithTree();
    for (const Export& e : kExports) {
        const std::string suffix = e.suffix.toStdString();
        // The completed name is a folder while a file has the name as typed.
        fs::create_directory(dir / ("taken." + suffix));
        WriteFile(dir / "taken", "kept");
        struct Case {
            std::string typed;
            std::string shown;
        } cases[] = {
            {dir / "taken", "Cannot create file " + (dir / "taken.") + suffix + "."},
            {dir / "missing/x", "Cannot create file " + (dir / "missing/x.") + suffix + "."},
            // Blanks only: no name is left, and a message ending in a blank gets no full stop.
            {"   ", "Cannot create file "},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(e.label) + ": [" + c.typed + "]");
            const std::set<std::string> before = Listing(dir.Path());
            Reset();
            Run(e, Q(c.typed));
            ExpectOnlyMessage(Q(c.shown), kExceptionCaption);
            EXPECT_EQ(before, Listing(dir.Path()));
            EXPECT_FALSE(window.progressWindow().isVisible());
        }
    }
}

TEST_F(ExportTest, NewAndSaveAsStillOfferTheTreeFilterAfterAnExport) {
    MainWindow& window = StartWithTree();
    Run(kExports[2], Q(dir / "page"));
    ASSERT_TRUE(fs::exists(dir / "page.htm"));
    Reset();
    dialogs->FileAnswers = {std::nullopt, std::nullopt};
    Pick(window, "N2");
    Pick(window, "N5");
    ASSERT_EQ(2u, dialogs->Files.size());
    for (const AskedFile& asked : dialogs->Files) {
        EXPECT_EQ(kTreeFilter, asked.Filter);
        EXPECT_EQ("dvcl", asked.DefaultSuffix);
    }
}

// --- About box -----------------------------------------------------------------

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
    QTimer::singleShot(0, &timerOwner, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            CloseStrayDialogs();
            return;
        }
        seen = true;
        inspect(*modal);
        modal->close();
    });
    open();
    EXPECT_TRUE(seen) << "no modal window was shown";
    CloseStrayDialogs();
}

QLabel* LabelOf(QWidget& form, const char* name) {
    QLabel* label = form.findChild<QLabel*>(name);
    EXPECT_NE(nullptr, label) << name;
    return label;
}

class AboutBoxTest : public WindowTest {
  protected:
    void OpenAbout(const std::function<void(QWidget&)>& inspect) {
        WhileModal([this] { window->command("N18")->trigger(); }, inspect);
    }
};

TEST_F(AboutBoxTest, ShowsItsTextsInPlaceWithTheirLook) {
    Start();
    OpenAbout([](QWidget& form) {
        EXPECT_EQ(Q("欢迎常来"), form.windowTitle());
        EXPECT_EQ(QSize(275, 220), form.size());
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
            run = wanted(image.pixel(x, y)) ? run + 1 : 0;
            longest = std::max(longest, run);
        }
    return longest;
}

bool IsBlue(QRgb c) {
    return qBlue(c) > 180 && qRed(c) < 80 && qGreen(c) < 80;
}
bool IsRed(QRgb c) {
    return qRed(c) > 180 && qGreen(c) < 80 && qBlue(c) < 80;
}

// What is painted, not what the labels say of themselves: the heading was once measured in the
// dialog's smaller font and cut, and the links' underline was in their font but not painted.
TEST_F(AboutBoxTest, HeadingIsPaintedWholeAndLinksUnderlinedInBlue) {
    Start();
    OpenAbout([](QWidget& form) {
        if (QLabel* heading = LabelOf(form, "Label2")) {
            const int advance = heading->fontMetrics().horizontalAdvance(heading->text());
            EXPECT_GE(heading->width(), advance);
            EXPECT_TRUE(form.rect().contains(heading->geometry()));
            const QImage image = heading->grab().toImage();
            EXPECT_GE(LongestRun(image, IsRed), 3) << "the heading is red";
            EXPECT_EQ(0, LongestRun(image, IsBlue));
        }
        for (const char* name : {"Label1", "Label3", "Label4"}) {
            QLabel* link = LabelOf(form, name);
            if (!link) continue;
            const QImage image = link->grab().toImage();
            const int advance = link->fontMetrics().horizontalAdvance(link->text());
            // Glyphs give short runs; only an underline runs under the whole text.
            EXPECT_GE(LongestRun(image, IsBlue), advance * image.devicePixelRatio() * 0.9) << name;
            EXPECT_GE(link->width(), advance) << name;
        }
    });
}

TEST_F(AboutBoxTest, EachOpeningShowsAFreshBoxAtTheSamePlace) {
    Start();
    QPointer<QWidget> first;
    QPoint firstPosition;
    OpenAbout([&](QWidget& form) {
        first = &form;
        firstPosition = form.pos();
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
            desktop.Opened.clear();
            if (QLabel* label = LabelOf(form, c.label)) QTest::mouseClick(label, c.button);
            EXPECT_EQ(c.opened, desktop.Opened) << c.label << " button " << c.button;
        }
    });
    EXPECT_TRUE(dialogs->Messages.empty()) << Shown();
}

TEST(LinksTest, EmptyValuesShowANoticeAndOpenNothing) {
    DesktopStandIn desktop;
    for (void (*open)(Dialogs&, const QString&) : {&openLink, &openMail}) {
        ScriptedDialogs dialogs;
        open(dialogs, QString());
        ASSERT_EQ(1u, dialogs.Messages.size());
        EXPECT_EQ(Q("是空的"), dialogs.Messages[0].Text);
        EXPECT_EQ("^^", dialogs.Messages[0].Caption);
    }
    EXPECT_TRUE(desktop.Opened.empty());
}

TEST(LinksTest, AddressesAreUnderReservedExampleDomains) {
    const std::set<QString> reserved = {"example.com", "example.org", "example.net"};
    auto isReserved = [&](const QString& host) {
        const QString domain = host.section('.', -2);
        return reserved.count(domain) > 0 || host.endsWith(".example");
    };
    for (const char* url : {kHomePageUrl, kSecondSiteUrl}) {
        const QUrl parsed(url);
        EXPECT_TRUE(parsed.isValid()) << url;
        EXPECT_EQ("https", parsed.scheme()) << url;
        EXPECT_TRUE(isReserved(parsed.host())) << url;
    }
    const QString mail = kContactMail;
    EXPECT_EQ(1, mail.count('@'));
    EXPECT_TRUE(isReserved(mail.section('@', 1))) << kContactMail;
}

}  // namespace

#include "ExportTest.moc"

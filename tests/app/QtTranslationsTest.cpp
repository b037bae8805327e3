#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLocale>
#include <QPushButton>
#include <QTranslator>
#include <memory>

#include "app/MessageBoxes.h"
#include "app/QtTranslations.h"

// Qt's own texts speak the program's Chinese whatever the system's language, in the system's
// variant of Chinese where Qt has one.
TEST(QtTranslationsTest, QtTextsAreChineseWhateverTheSystemSpeaks) {
    struct Case {
        const char* system;
        const char* open;  // Qt's "Open" button
    } cases[] = {
        {"en_US", "打开"}, {"de_DE", "打开"}, {"zh_CN", "打开"},
        {"zh_SG", "打开"}, {"zh_TW", "開啟"}, {"zh_HK", "開啟"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.system);
        // Deleting the translator uninstalls it, so other tests see Qt's English.
        std::unique_ptr<QTranslator> translator(installQtTranslations(QLocale(c.system)));
        ASSERT_NE(nullptr, translator)
            << "Qt's translations are missing (Debian package qt6-translations-l10n)";
        EXPECT_EQ(QString::fromUtf8(c.open), QCoreApplication::translate("QPlatformTheme", "Open"));

        std::unique_ptr<QMessageBox> box(createMessageBox(
            nullptr, "text", "caption", styleOf(MessageKind::YesNoCancelDefaultNo), {}));
        EXPECT_EQ(QString::fromUtf8("是(&Y)"), box->button(QMessageBox::Yes)->text());
        EXPECT_EQ(QString::fromUtf8("否(&N)"), box->button(QMessageBox::No)->text());
        EXPECT_EQ(QString::fromUtf8("取消"), box->button(QMessageBox::Cancel)->text());
    }
    EXPECT_EQ("Open", QCoreApplication::translate("QPlatformTheme", "Open"));
}

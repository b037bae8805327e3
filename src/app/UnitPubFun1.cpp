/*
 * Gives the windows their message boxes, exception texts, link opening and fonts. MsgBox looks its
 * kind up in a table, converts the code page 936 text to QString, asks the TDialogs object and
 * maps the button back to an identifier. OpenLink and OpenMail report an empty address through the
 * same MsgBox and otherwise hand the URL to the desktop.
 */
#include "UnitPubFun1.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>
#include <array>

#include "Cp936.h"

namespace {

using Button = QMessageBox::StandardButton;

// Indexed by kind, so the order of the rows is part of what MsgBox promises its callers.
const std::array<TMsgBoxStyle, 8> kMsgBoxStyles = {{
    {{Button::Ok}, QMessageBox::Information, 0},
    {{Button::Yes, Button::No}, QMessageBox::Question, 1},
    {{Button::Ok}, QMessageBox::Critical, 0},
    {{Button::Yes, Button::No}, QMessageBox::Question, 0},
    {{Button::Yes, Button::No, Button::Cancel}, QMessageBox::Question, 0},
    {{Button::Yes, Button::No, Button::Cancel}, QMessageBox::Question, 1},
    {{Button::Yes, Button::No, Button::Cancel}, QMessageBox::Question, 2},
    {{Button::Abort, Button::Retry, Button::Ignore}, QMessageBox::Question, 2},
}};

int ResultOf(Button button) {
    switch (button) {
        case Button::Ok:
            return IDOK;
        case Button::Abort:
            return IDABORT;
        case Button::Retry:
            return IDRETRY;
        case Button::Ignore:
            return IDIGNORE;
        case Button::Yes:
            return IDYES;
        case Button::No:
            return IDNO;
        // Cancel lands here, as does any button without a case of its own.
        default:
            return IDCANCEL;
    }
}

QString FromCp936(std::string_view bytes) {
    return QString::fromStdString(core::Cp936ToUtf8(bytes));
}

}  // namespace

const TMsgBoxStyle* MsgBoxStyle(int kind) {
    if (kind < 0 || kind >= static_cast<int>(kMsgBoxStyles.size())) return nullptr;
    return &kMsgBoxStyles[kind];
}

int MsgBox(TDialogs& dialogs, std::string_view text, std::string_view caption, int kind) {
    const TMsgBoxStyle* style = MsgBoxStyle(kind);
    // No identifier is 0, so a caller can tell this from a pressed button.
    if (!style) return 0;
    return ResultOf(dialogs.Message(FromCp936(text), FromCp936(caption), *style));
}

QString ApplicationTitle(const QString& executablePath) {
    const QString name = QFileInfo(executablePath).fileName().section('.', 0, 0);
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString ExceptionText(const QString& message) {
    // "Done!" stays as it is, since "!" sorts before ".", while "Done?" becomes "Done?."; an empty
    // message becomes "." alone.
    if (!message.isEmpty() && message.back() <= QChar('.')) return message;
    return message + ".";
}

void OpenLink(TDialogs& dialogs, const QString& url) {
    // The message is converted to code page 936 because MsgBox decodes its text from that.
    if (url.isEmpty())
        MsgBox(dialogs, core::Utf8ToCp936("是空的"), "^^", 0);
    else
        QDesktopServices::openUrl(QUrl(url));
}

void OpenMail(TDialogs& dialogs, const QString& address) {
    if (address.isEmpty())
        MsgBox(dialogs, core::Utf8ToCp936("是空的"), "^^", 0);
    else
        QDesktopServices::openUrl(QUrl("mailto:" + address));
}

QFont SongFont(const QString& family, int pixelSize) {
    QFont font(family);
    font.setFamilies({family, "SimSun", "NSimSun", "AR PL UMing CN", "AR PL SungtiL GB",
                      "Noto Serif CJK SC", "Noto Sans CJK SC", "WenQuanYi Zen Hei"});
    font.setPixelSize(pixelSize);
    return font;
}

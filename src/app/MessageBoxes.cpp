/*
 * Translates between the program's own message kinds and answers and the buttons and icons of Qt's
 * message box. showMessage looks up the style of a kind, lets the given Dialogs object show it,
 * and turns the pressed button back into an Answer. Two helpers shape text: a title from the
 * executable's path and an exception's closing full stop.
 */
#include "MessageBoxes.h"

#include <QFileInfo>

namespace {

using Button = QMessageBox::StandardButton;

Answer answerOf(Button button) {
    switch (button) {
        case Button::Ok:
            return Answer::Ok;
        case Button::Abort:
            return Answer::Abort;
        case Button::Retry:
            return Answer::Retry;
        case Button::Ignore:
            return Answer::Ignore;
        case Button::Yes:
            return Answer::Yes;
        case Button::No:
            return Answer::No;
        // Any other button counts as Cancel, so callers need no case for an unexpected result.
        default:
            return Answer::Cancel;
    }
}

}  // namespace

// The last number is the default button's position in the list, counted from 0: with Yes, No and
// Cancel, 1 means No.
MessageBoxStyle styleOf(MessageKind kind) {
    switch (kind) {
        case MessageKind::Information:
            return {{Button::Ok}, QMessageBox::Information, 0};
        case MessageKind::ConfirmDefaultNo:
            return {{Button::Yes, Button::No}, QMessageBox::Question, 1};
        case MessageKind::Error:
            return {{Button::Ok}, QMessageBox::Critical, 0};
        case MessageKind::ConfirmDefaultYes:
            return {{Button::Yes, Button::No}, QMessageBox::Question, 0};
        case MessageKind::YesNoCancelDefaultYes:
            return {{Button::Yes, Button::No, Button::Cancel}, QMessageBox::Question, 0};
        case MessageKind::YesNoCancelDefaultNo:
            return {{Button::Yes, Button::No, Button::Cancel}, QMessageBox::Question, 1};
        case MessageKind::YesNoCancelDefaultCancel:
            return {{Button::Yes, Button::No, Button::Cancel}, QMessageBox::Question, 2};
        case MessageKind::AbortRetryIgnore:
            break;
    }
    return {{Button::Abort, Button::Retry, Button::Ignore}, QMessageBox::Question, 2};
}

Answer showMessage(Dialogs& dialogs, const QString& text, const QString& caption, MessageKind kind,
                   const QString& details) {
    return answerOf(dialogs.message(text, caption, styleOf(kind), details));
}

QString applicationTitle(const QString& executablePath) {
    // Cuts at the first dot, so "/opt/myTool.1.exe" gives "myTool" and then "Mytool".
    const QString name = QFileInfo(executablePath).fileName().section('.', 0, 0);
    return name.left(1).toUpper() + name.mid(1).toLower();
}

QString exceptionText(const QString& message) {
    // Compares character codes, so endings that sort below the full stop, such as "!" or ")", also
    // stay without one. An empty message becomes a lone ".".
    if (!message.isEmpty() && message.back() <= QChar('.')) return message;
    return message + ".";
}

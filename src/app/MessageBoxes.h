#pragma once

#include <QString>

#include "Dialogs.h"

// The kinds of message box: which buttons, which icon, which button is the default.
enum class MessageKind {
    Information,               // OK
    ConfirmDefaultNo,          // Yes, No; No is the default
    Error,                     // OK, with the stop icon
    ConfirmDefaultYes,         // Yes, No
    YesNoCancelDefaultYes,     // Yes, No, Cancel
    YesNoCancelDefaultNo,      // Yes, No, Cancel; No is the default
    YesNoCancelDefaultCancel,  // Yes, No, Cancel; Cancel is the default
    AbortRetryIgnore,          // Abort, Retry, Ignore; Ignore is the default
};

// The button the user pressed; Cancel also when the box was closed without one.
enum class Answer { Ok, Cancel, Abort, Retry, Ignore, Yes, No };

MessageBoxStyle styleOf(MessageKind kind);

// Shows a modal message box of the given kind and returns the answer.
Answer showMessage(Dialogs& dialogs, const QString& text, const QString& caption, MessageKind kind,
                   const QString& details = {});

// The title the exception display uses: the executable's file name up to its
// first ".", capitalised: "orvessa" is "Orvessa".
QString applicationTitle(const QString& executablePath);

// An exception's message as the exception display shows it: with a "." added
// unless it ends in a character at or before "." in code order.
QString exceptionText(const QString& message);

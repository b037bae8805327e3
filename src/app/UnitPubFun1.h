#pragma once

#include <QFont>
#include <QString>
#include <string_view>

#include "Dialogs.h"

// Button identifiers that MsgBox returns.
enum TMsgBoxResult {
    IDOK = 1,
    IDCANCEL = 2,
    IDABORT = 3,
    IDRETRY = 4,
    IDIGNORE = 5,
    IDYES = 6,
    IDNO = 7
};

// The look of message box kinds 0 to 7; null for any other kind.
const TMsgBoxStyle* MsgBoxStyle(int kind);

// Shows a modal message box of the given kind with code page 936 text and
// caption; returns the identifier of the button pressed, or 0 without showing
// anything when the kind is not 0 to 7.
int MsgBox(TDialogs& dialogs, std::string_view text, std::string_view caption, int kind);

// The title the exception display uses: the executable's file name up to its
// first ".", capitalised: "orvessa" is "Orvessa".
QString ApplicationTitle(const QString& executablePath);

// An exception's message as the exception display shows it: with a "." added
// unless it ends in a character at or before "." in code order.
QString ExceptionText(const QString& message);

// The makers' addresses the About box links to.
inline constexpr const char* HomePageUrl = "https://www.example.com/";
inline constexpr const char* SecondSiteUrl = "https://www.example.org/";
inline constexpr const char* ContactMail = "contact@example.com";

// Hands a web address to the desktop's browser; "是空的" when there is none.
void OpenLink(TDialogs& dialogs, const QString& url);
// Hands a mail address to the desktop's mail program; "是空的" when there is none.
void OpenMail(TDialogs& dialogs, const QString& address);

// The Song face the windows are drawn in, falling back to an installed CJK face.
QFont SongFont(const QString& family, int pixelSize);

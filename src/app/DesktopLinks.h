#pragma once

#include <QString>

class Dialogs;

// The makers' addresses the About box links to.
inline constexpr const char* kHomePageUrl = "https://www.example.com/";
inline constexpr const char* kSecondSiteUrl = "https://www.example.org/";
inline constexpr const char* kContactMail = "contact@example.com";

// Hands a web address to the desktop's browser; "是空的" when there is none.
void openLink(Dialogs& dialogs, const QString& url);
// Hands a mail address to the desktop's mail program; "是空的" when there is none.
void openMail(Dialogs& dialogs, const QString& address);

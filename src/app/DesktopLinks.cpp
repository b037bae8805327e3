/*
 * Turns an address into a URL for the desktop to open, prefixing mail ones with mailto:, and
 * answers an empty address with an information box instead.
 */
#include "DesktopLinks.h"

#include <QDesktopServices>
#include <QUrl>

#include "MessageBoxes.h"

namespace {

void sayEmpty(Dialogs& dialogs) {
    showMessage(dialogs, QString::fromUtf8("是空的"), "^^", MessageKind::Information);
}

}  // namespace

void openLink(Dialogs& dialogs, const QString& url) {
    if (url.isEmpty())
        sayEmpty(dialogs);
    else
        QDesktopServices::openUrl(QUrl(url));
}

void openMail(Dialogs& dialogs, const QString& address) {
    if (address.isEmpty())
        sayEmpty(dialogs);
    else
        QDesktopServices::openUrl(QUrl("mailto:" + address));
}

#include <QApplication>

#include "MainWindow.h"
#include "ProgramIcon.h"
#include "QtTranslations.h"
#include "SongFont.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Menus and dialogs speak the same Song face as the windows.
    QApplication::setFont(songFont(QString::fromUtf8("宋体"), 12));
    installQtTranslations(QLocale::system());
    QApplication::setWindowIcon(programIcon());
    MainWindow window;
    window.show();
    return application.exec();
}

/*
 * Reads the command line first, so a run that already has its exit code ends before a QApplication
 * exists; otherwise prepares the application, then builds the window and runs the event loop.
 */
#include <QApplication>

#include "CommandLine.h"
#include "MainWindow.h"
#include "ProgramIcon.h"
#include "QtTranslations.h"
#include "SongFont.h"
#include "core/Settings.h"

int main(int argc, char** argv) {
    CommandLine commandLine = readCommandLine(argc, argv);
    if (commandLine.exitCode) return *commandLine.exitCode;
    // Leaves the vector's last element uncounted. QApplication keeps a reference to this variable,
    // so it must live as long as the application.
    int qtArgumentCount = static_cast<int>(commandLine.qtArguments.size()) - 1;
    QApplication application(qtArgumentCount, commandLine.qtArguments.data());
    // Menus and dialogs speak the same Song face as the windows.
    QApplication::setFont(songFont());
    installQtTranslations(QLocale::system());
    QApplication::setWindowIcon(programIcon());
    MainWindow window(nullptr, core::LocateStartFiles(), commandLine.fileToOpen);
    window.show();
    return application.exec();
}

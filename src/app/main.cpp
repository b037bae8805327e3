#include <QApplication>

#include "MainStack.h"
#include "Unit1.h"
#include "UnitPubFun1.h"

int main(int argc, char** argv) {
    ReserveMainStack();
    QApplication application(argc, argv);
    // Menus and dialogs speak the same Song face as the windows.
    QApplication::setFont(SongFont(QString::fromUtf8("宋体"), 12));
    Tfrmmain frmmain;
    frmmain.show();
    return application.exec();
}

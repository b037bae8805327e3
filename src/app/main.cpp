#include <QApplication>

#include "Unit1.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Tfrmmain frmmain;
    frmmain.show();
    return application.exec();
}

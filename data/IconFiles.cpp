// Writes the program's icon as the files a desktop looks for, drawn by the same painting as the
// window's icon: DIR/NxN/apps/orvessa.png at each size and DIR/scalable/apps/orvessa.svg.
#include <QDir>
#include <QPainter>
#include <QSvgGenerator>
#include <cstdio>

#include "app/ProgramIcon.h"

namespace {

bool writePng(const QString& dir, int size) {
    const QString folder = QString("%1/%2x%2/apps").arg(dir).arg(size);
    return QDir().mkpath(folder) && programIconImage(size).save(folder + "/orvessa.png");
}

bool writeSvg(const QString& dir) {
    const QString folder = dir + "/scalable/apps";
    if (!QDir().mkpath(folder)) return false;
    QSvgGenerator svg;
    svg.setFileName(folder + "/orvessa.svg");
    svg.setTitle("Orvessa");
    svg.setSize(QSize(32, 32));
    svg.setViewBox(QRect(0, 0, 32, 32));
    QPainter p;
    if (!p.begin(&svg)) return false;
    paintProgramIcon(p);
    return p.end();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: icon_files DIR\n", stderr);
        return 2;
    }
    const QString dir = QString::fromLocal8Bit(argv[1]);
    bool written = writeSvg(dir);
    for (int size : programIconSizes()) written = writePng(dir, size) && written;
    if (!written) std::fprintf(stderr, "icon_files: cannot write the icon files in %s\n", argv[1]);
    return written ? 0 : 1;
}

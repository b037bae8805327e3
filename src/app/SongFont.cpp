/*
 * Makes a font that tries the requested family first, then a fixed list of CJK faces, sized in
 * pixels.
 */
#include "SongFont.h"

#include <QString>
#include <QStringList>

QFont songFont(int pixelSize, const char* utf8Family) {
    const QString family = QString::fromUtf8(utf8Family);
    QFont font(family);
    font.setFamilies({family, "SimSun", "NSimSun", "AR PL UMing CN", "AR PL SungtiL GB",
                      "Noto Serif CJK SC", "Noto Sans CJK SC", "WenQuanYi Zen Hei"});
    font.setPixelSize(pixelSize);
    return font;
}

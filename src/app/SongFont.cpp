#include "SongFont.h"

#include <QStringList>

QFont songFont(const QString& family, int pixelSize) {
    QFont font(family);
    font.setFamilies({family, "SimSun", "NSimSun", "AR PL UMing CN", "AR PL SungtiL GB",
                      "Noto Serif CJK SC", "Noto Sans CJK SC", "WenQuanYi Zen Hei"});
    font.setPixelSize(pixelSize);
    return font;
}

#include <gtest/gtest.h>

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <cstdlib>

#include "app/NodeImages.h"
#include "app/ProgramIcon.h"

namespace {

int OpaquePixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) count += qAlpha(image.pixel(x, y)) > 128;
    return count;
}

}  // namespace

// A double-density screen gets each node image drawn at its own scale: the same picture as at
// 1x, but finer than the 1x image enlarged.
TEST(NodeImagesTest, AreDrawnAgainForDoubleDensity) {
    const QList<QIcon> images = nodeImages();
    ASSERT_EQ(2, images.size());
    for (int i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        const QPixmap single = images[i].pixmap(QSize(16, 16), 1.0);
        const QPixmap twice = images[i].pixmap(QSize(16, 16), 2.0);
        EXPECT_EQ(QSize(16, 16), single.size());
        EXPECT_EQ(1.0, single.devicePixelRatio());
        ASSERT_EQ(QSize(32, 32), twice.size());
        EXPECT_EQ(2.0, twice.devicePixelRatio());

        const QImage fine = twice.toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage enlarged =
            single.toImage().convertToFormat(QImage::Format_ARGB32).scaled(32, 32);
        EXPECT_NE(enlarged, fine) << "the 2x image is the 1x image enlarged";

        // Each 1x pixel's opacity is about that of the 2 x 2 pixels it stands for.
        const QImage coarse = single.toImage().convertToFormat(QImage::Format_ARGB32);
        int differing = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                int block = 0;
                for (int dy = 0; dy < 2; ++dy)
                    for (int dx = 0; dx < 2; ++dx)
                        block += qAlpha(fine.pixel(2 * x + dx, 2 * y + dy));
                differing += std::abs(block / 4 - qAlpha(coarse.pixel(x, y))) > 100;
            }
        EXPECT_LE(differing, 8) << "pixels whose opacity differs between 1x and 2x";
        EXPECT_GT(OpaquePixels(coarse), 64);
    }
}

TEST(ProgramIconTest, IsDrawnAtEachSizeADesktopAsksFor) {
    const QIcon icon = programIcon();
    for (int side : {16, 24, 32, 48, 64, 128, 256}) {
        SCOPED_TRACE(side);
        EXPECT_TRUE(icon.availableSizes().contains(QSize(side, side)));
        const QPixmap pixmap = icon.pixmap(QSize(side, side), 1.0);
        ASSERT_EQ(QSize(side, side), pixmap.size());
        // Three folders and their branches cover a good part of the square.
        EXPECT_GT(OpaquePixels(pixmap.toImage()), side * side / 3);
    }
}

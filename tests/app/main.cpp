// GUI tests run inside one QApplication, offscreen.
#include <gtest/gtest.h>

#include <QApplication>

#include "MainStack.h"

int main(int argc, char** argv) {
    reserveMainStack();  // as the program does, for the deep trees of the tests
    // Listing the tests happens without the per-test environment, and needs no display either.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

#include <QScreen>
#include <algorithm>

#include "LocatorPanel.h"
#include "MainWindow.h"

namespace {

// Room for a caption, its unit and the start of its ancestry.
constexpr int kLocatorWidth = 460;

}  // namespace

void MainWindow::locateClass() {
    const bool firstTime = !m_locator;
    if (firstTime) {
        m_locator = new LocatorPanel(m_tree, *m_model, this);
        connect(m_locator, &LocatorPanel::classChosen, this, &MainWindow::goToClass);
        connect(m_locator, &LocatorPanel::dismissed, m_treeView,
                [this] { m_treeView->setFocus(); });
        addDockWidget(Qt::RightDockWidgetArea, m_locator);
    }
    m_locator->focusField();
    // The window's layout sizes a dock only once it shows.
    if (firstTime) makeRoomForLocator();
}

void MainWindow::makeRoomForLocator() {
    if (isMaximized() || isFullScreen()) {
        giveLocatorItsWidth();
        return;
    }
    const QRect screenRoom = screen()->availableGeometry();
    const QRect frame = frameGeometry();
    const int frameWidth = frame.width() - width();
    const int wanted =
        std::min(kFirstSize.width() + kLocatorWidth, screenRoom.width() - frameWidth);
    if (wanted > width()) {
        // Grown to the right, and moved left when the screen's edge is in the way.
        const int left =
            std::max(screenRoom.left(),
                     std::min(frame.left(), screenRoom.right() + 1 - wanted - frameWidth));
        m_locatorAwaitsRoom = true;
        move(left, frame.top());
        resize(wanted, height());
        return;
    }
    giveLocatorItsWidth();
}

void MainWindow::giveLocatorItsWidth() {
    m_locatorAwaitsRoom = false;
    // The tree keeps the width it first had where the window has room to spare.
    const int spare = width() - kFirstSize.width();
    resizeDocks({m_locator}, {std::max(std::min(kLocatorWidth, spare), width() / 2)},
                Qt::Horizontal);
}

int MainWindow::locatorShare() const {
    if (!m_locator || !m_locator->isVisible()) return 0;
    const Qt::DockWidgetArea area = dockWidgetArea(m_locator);
    if (area != Qt::LeftDockWidgetArea && area != Qt::RightDockWidgetArea) return 0;
    return m_locator->width();
}

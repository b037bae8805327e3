#include "ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QLineEdit>
#include <QScreen>
#include <exception>
#include <thread>

#include "DisplayText.h"
#include "PercentBar.h"
#include "SongFont.h"

namespace {

constexpr int kFrameMilliseconds = 16;

// What the user does with keys, mouse and window: none of it reaches a window
// while the work goes on.
bool isHeldBack(const QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

}  // namespace

ProgressWindow::ProgressWindow(QWidget* heldWindow)
    : QWidget(heldWindow, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint |
                              Qt::WindowDoesNotAcceptFocus) {
    // It takes no input, so it never takes the keyboard from the window
    // under it either; a window that did, shown and gone within a moment,
    // could leave the keys with a window that is no longer there once the
    // window manager's late answer arrived. The input it holds back is
    // dropped by its event filter instead.
    setAttribute(Qt::WA_ShowWithoutActivating);

    setObjectName("frmprogress");
    setWindowTitle(QString::fromUtf8("请等待处理，可能会慢一些，对不起！"));
    setFixedSize(332, 55);
    setFont(songFont(kTextPixelSize, "新宋体"));

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::NoFrame);
    panel->setGeometry(rect());

    m_itemLine = new QLineEdit("a", panel);
    m_itemLine->setObjectName("Edit1");
    m_itemLine->setReadOnly(true);
    m_itemLine->setFrame(false);
    m_itemLine->setFocusPolicy(Qt::NoFocus);
    m_itemLine->setGeometry(4, 3, 297, 20);
    QFont itemFont = songFont(15);
    itemFont.setBold(true);
    m_itemLine->setFont(itemFont);
    QPalette itemPalette = m_itemLine->palette();
    itemPalette.setColor(QPalette::Base, itemPalette.color(QPalette::Midlight));
    itemPalette.setColor(QPalette::Text, Qt::blue);
    m_itemLine->setPalette(itemPalette);

    m_percentBar = new PercentBar(panel);
    m_percentBar->setObjectName("Gauge1");
    m_percentBar->setGeometry(3, 31, 321, 17);

    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void ProgressWindow::showEvent(QShowEvent* event) {
    // Every showing starts the bar from 0.
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    m_percentBar->setProgress(0);
    qApp->installEventFilter(this);
    QWidget::showEvent(event);
}

void ProgressWindow::hideEvent(QHideEvent* event) {
    qApp->removeEventFilter(this);
    QWidget::hideEvent(event);
}

bool ProgressWindow::eventFilter(QObject* /*watched*/, QEvent* event) {
    if (!isHeldBack(event)) return false;
    // A key that could be a shortcut is accepted as no shortcut; a window
    // asked to close stays when its close is not accepted.
    event->setAccepted(event->type() != QEvent::Close);
    return true;
}

void ProgressWindow::Start(int maximum) {
    // No item of the last operation stays in sight.
    m_itemText.clear();
    m_itemLine->clear();
    show();
    m_percentBar->setMaximum(maximum);
    m_sincePaint.start();
    // Let the window appear before the walk keeps the event loop away.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void ProgressWindow::Advance(int step, std::string_view itemText) {
    m_percentBar->addProgress(step);
    m_itemText = itemText;
    if (m_sincePaint.elapsed() >= kFrameMilliseconds) showItem();
}

void ProgressWindow::showItem() {
    m_itemLine->setText(fromCp936(m_itemText));
    m_itemLine->repaint();
    m_sincePaint.restart();
}

void ProgressWindow::RunBusy(const std::function<void()>& work) {
    showItem();  // the last item walked, which the frame limit may have held back
    m_percentBar->setBusy(true);
    std::exception_ptr failure;
    QEventLoop loop;
    // The one place where work leaves the main thread; the window otherwise
    // runs everything on it. Compressing a big tree takes seconds, and a
    // window that stops painting that long looks hung. The work touches nothing
    // this thread uses meanwhile, and with the user's input held back, no
    // command starts while the loop runs.
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    m_percentBar->setBusy(false);
    if (failure) std::rethrow_exception(failure);
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // Closing it would not stop the work, only hide that it goes on.
    event->ignore();
}

void ProgressWindow::Finish() {
    hide();
}

#include "ProgressWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "DisplayText.h"
#include "PercentBar.h"
#include "SongFont.h"

namespace {

constexpr int kFrameMilliseconds = 16;
// The window's height without and with the Cancel button under the bar.
constexpr int kPlainHeight = 55;
constexpr int kCancellableHeight = 88;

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

bool isEscapePress(const QEvent* event) {
    return event->type() == QEvent::KeyPress &&
           static_cast<const QKeyEvent*>(event)->key() == Qt::Key_Escape;
}

}  // namespace

// What work on another thread reports: its thread writes, the window's
// thread reads on a timer and may ask it to stop.
class ThreadProgress : public core::ProgressSink {
  public:
    // Thrown out of the work at its first step after a stop was asked for.
    struct Stopped {};

    void Start(int maximum) override {
        m_maximum = maximum;
        m_progress = 0;
    }
    void Advance(int step, std::string_view itemText) override {
        if (m_stopAsked) throw Stopped();
        m_progress += step;
        const std::lock_guard lock(m_itemMutex);
        m_itemText = itemText;
    }
    void Finish() override {}

    void AskToStop() { m_stopAsked = true; }
    bool StopAsked() const { return m_stopAsked; }
    int Maximum() const { return m_maximum; }
    int Progress() const { return m_progress; }
    std::string ItemText() const {
        const std::lock_guard lock(m_itemMutex);
        return m_itemText;
    }

  private:
    std::atomic<int> m_maximum{0};
    std::atomic<int> m_progress{0};
    std::atomic<bool> m_stopAsked{false};
    mutable std::mutex m_itemMutex;
    std::string m_itemText;
};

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
    setFixedSize(332, kPlainHeight);
    setFont(songFont(kTextPixelSize, "新宋体"));

    auto* panel = new QFrame(this);
    panel->setObjectName("Panel1");
    panel->setFrameShape(QFrame::NoFrame);
    panel->setGeometry(0, 0, 332, kPlainHeight);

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

    m_cancelButton = new QPushButton(QString::fromUtf8("取消"), this);
    m_cancelButton->setObjectName("cancel");
    m_cancelButton->setFocusPolicy(Qt::NoFocus);
    m_cancelButton->setGeometry(126, 58, 80, 24);
    m_cancelButton->hide();
    // On the press: a release that came after the work ended would be too late.
    connect(m_cancelButton, &QPushButton::pressed, this, &ProgressWindow::cancelBackground);

    centreOnScreen();
}

void ProgressWindow::cancelBackground() {
    if (!m_background) return;
    m_background->AskToStop();
    m_cancelButton->setEnabled(false);
}

void ProgressWindow::centreOnScreen() {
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

bool ProgressWindow::eventFilter(QObject* watched, QEvent* event) {
    if (!isHeldBack(event)) return false;
    // Its Cancel button takes clicks, which reach it through the window.
    const bool toCancel =
        watched == m_cancelButton || watched == static_cast<QObject*>(windowHandle());
    if (toCancel && event->type() != QEvent::Close) return false;
    if (isEscapePress(event) && m_cancelButton->isVisible()) cancelBackground();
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
    const std::exception_ptr failure = runOnThread(work);
    m_percentBar->setBusy(false);
    if (failure) std::rethrow_exception(failure);
}

bool ProgressWindow::runInBackground(const std::function<void(core::ProgressSink&)>& work,
                                     bool cancellable) {
    ThreadProgress progress;
    m_background = &progress;
    showCancelButton(cancellable);
    // However the work ends, also when its thread cannot start, the window forgets it.
    const auto forget = qScopeGuard([this] {
        m_background = nullptr;
        showCancelButton(false);
    });
    std::exception_ptr failure;
    {
        const core::ProgressScope scope(*this, 0);
        QTimer follower;
        connect(&follower, &QTimer::timeout, this, [&] { follow(progress); });
        follower.start(kFrameMilliseconds);
        failure = runOnThread([&] { work(progress); });
        follow(progress);
    }
    // Cancelled, also when Cancel came as the last step ended: nothing is to change.
    if (progress.StopAsked()) return false;
    if (failure) std::rethrow_exception(failure);
    return true;
}

void ProgressWindow::follow(const ThreadProgress& progress) {
    m_percentBar->setMaximum(progress.Maximum());
    m_percentBar->setProgress(progress.Progress());
    m_itemText = progress.ItemText();
    showItem();
}

void ProgressWindow::showCancelButton(bool shown) {
    m_cancelButton->setEnabled(true);
    m_cancelButton->setVisible(shown);
    setFixedSize(width(), shown ? kCancellableHeight : kPlainHeight);
    centreOnScreen();
}

std::exception_ptr ProgressWindow::runOnThread(const std::function<void()>& work) {
    std::exception_ptr failure;
    QEventLoop loop;
    // Work leaves the main thread only through here; the window otherwise runs
    // everything on it. Compressing a big tree or scanning a big folder takes
    // seconds, and a window that stops painting that long looks hung. The work
    // touches nothing this thread uses meanwhile, and with the user's input
    // held back, no command starts while the loop runs.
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
    return failure;
}

void ProgressWindow::closeEvent(QCloseEvent* event) {
    // Closing it would not stop the work, only hide that it goes on.
    event->ignore();
}

void ProgressWindow::Finish() {
    hide();
}

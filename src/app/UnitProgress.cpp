/*
 * Shows the progress of a long operation in a small window while keeping the cost of drawing low.
 * The caller runs Start, then Advance as the work proceeds, then Finish. Advance moves the gauge
 * on each call but refreshes the item name only when a frame's time has passed, and the gauge
 * repaints on progress only when its whole percentage changes. Both use repaint(), which draws at
 * once instead of waiting for the event loop.
 */
#include "UnitProgress.h"

#include <QApplication>
#include <QFrame>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <algorithm>

#include "Cp936.h"
#include "UnitPubFun1.h"

namespace {

constexpr int kFrameMilliseconds = 16;

}  // namespace

TGauge::TGauge(QWidget* parent) : QWidget(parent) {}

void TGauge::SetMaxValue(int maxValue) {
    m_maxValue = std::max(0, maxValue);
    // Clamps the current progress to the new maximum: 80 with a maximum of 50 becomes 50.
    SetProgress(m_progress);
}

void TGauge::SetProgress(int progress) {
    const int before = PercentDone();
    m_progress = std::clamp(progress, 0, m_maxValue);
    if (PercentDone() != before) repaint();
}

int TGauge::PercentDone() const {
    if (m_maxValue == 0) return 0;
    // Widened before multiplying: 30,000,000 * 100 does not fit a 32-bit int.
    return static_cast<int>(static_cast<long long>(m_progress) * 100 / m_maxValue);
}

void TGauge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = rect();
    painter.fillRect(area, palette().color(QPalette::Base));
    QRect done = area;
    // The width truncates too: 50 percent of a 321-pixel gauge fills 160 pixels.
    done.setWidth(area.width() * PercentDone() / 100);
    painter.fillRect(done, Qt::blue);
    painter.setPen(Qt::black);
    painter.drawRect(area.adjusted(0, 0, -1, -1));
    const QString text = QString("%1%").arg(PercentDone());
    // The text is white where it stands on the bar and black elsewhere.
    painter.drawText(area, Qt::AlignCenter, text);
    painter.setClipRect(done);
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, text);
}

Tfrmprogress::Tfrmprogress()
    : QWidget(nullptr, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint) {
    setObjectName("frmprogress");
    setWindowTitle(QString::fromUtf8("请等待处理，可能会慢一些，对不起！"));
    setFixedSize(332, 55);
    setFont(SongFont(QString::fromUtf8("新宋体"), 12));

    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    Panel1->setFrameShape(QFrame::NoFrame);
    Panel1->setGeometry(rect());

    Edit1 = new QLineEdit("a", Panel1);
    Edit1->setObjectName("Edit1");
    Edit1->setReadOnly(true);
    Edit1->setFrame(false);
    Edit1->setGeometry(4, 3, 297, 20);
    QFont editFont = SongFont(QString::fromUtf8("宋体"), 15);
    editFont.setBold(true);
    Edit1->setFont(editFont);
    QPalette editPalette = Edit1->palette();
    editPalette.setColor(QPalette::Base, editPalette.color(QPalette::Midlight));
    editPalette.setColor(QPalette::Text, Qt::blue);
    Edit1->setPalette(editPalette);

    Gauge1 = new TGauge(Panel1);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setGeometry(3, 31, 321, 17);

    if (QScreen* screen = QApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void Tfrmprogress::showEvent(QShowEvent* event) {
    FormShow();
    QWidget::showEvent(event);
}

void Tfrmprogress::FormShow() {
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    Gauge1->SetProgress(0);
}

void Tfrmprogress::Start(int maximum) {
    // Showing a hidden window runs FormShow, which sets the gauge to 0 before the new maximum
    // applies.
    show();
    Gauge1->SetMaxValue(maximum);
    m_sincePaint.start();
    // Let the window appear before the walk keeps the event loop away.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Tfrmprogress::Advance(int step, std::string_view itemText) {
    Gauge1->AddProgress(step);
    // Copied, so ShowItem does not depend on the caller's buffer; a name that falls between two
    // frames is overwritten by the next call.
    m_itemText = itemText;
    if (m_sincePaint.elapsed() >= kFrameMilliseconds) ShowItem();
}

void Tfrmprogress::ShowItem() {
    Edit1->setText(QString::fromStdString(core::Cp936ToUtf8(m_itemText)));
    Edit1->repaint();
    // Restarted after the repaint, so drawing time does not count toward the next 16 milliseconds.
    m_sincePaint.restart();
}

void Tfrmprogress::Finish() {
    hide();
}

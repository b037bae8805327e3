#include "AboutDialog.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <algorithm>

#include "DesktopLinks.h"
#include "SongFont.h"

namespace {

// Through the palette: a style sheet's colour would also reset the font, and the links would
// lose their underline. On the dialog's button-coloured background a label's text takes the
// button text role.
void setTextColor(QLabel* label, const QColor& color) {
    QPalette palette = label->palette();
    palette.setColor(label->foregroundRole(), color);
    label->setPalette(palette);
}

}  // namespace

AboutDialog::AboutDialog(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_dialogs(dialogs) {
    setObjectName("Form2");
    setWindowTitle(QString::fromUtf8("欢迎常来"));
    setFixedSize(275, 220);
    move(266, 240);
    setFont(songFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    QLabel* heading = addLabel("Label2", "关于Orvessa", QPoint(50, 23));
    // A Kai face for the heading, or the Song face where no Kai face is installed.
    QFont headingFont(QString::fromUtf8("楷体_GB2312"));
    headingFont.setFamilies(
        {QString::fromUtf8("楷体_GB2312"), "KaiTi", "AR PL UKai CN", "AR PL UMing CN"});
    headingFont.setPixelSize(16);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    // Sized again for its own, larger face: measured in the dialog's font it loses its end.
    heading->adjustSize();
    setTextColor(heading, Qt::red);

    m_homePageLink = addLink("Label1", "Morvane工作室", QPoint(105, 67));
    m_secondSiteLink = addLink("Label3", "Quorrelt", QPoint(105, 91));
    m_mailLink = addLink("Label4", "欢迎来信", QPoint(113, 110));

    QLabel* note =
        addLabel("Label5",
                 "随着DELPHI的升级，VCL树可能会发生一些变化，所以本工具采用动态编辑的方式来添加删"
                 "除修改，以便适应DELPHI的升级！",
                 QPoint(13, 149));
    note->setWordWrap(true);
    note->setFixedSize(216, 48);
}

QLabel* AboutDialog::addLabel(const char* id, const char* text, const QPoint& position) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setObjectName(id);
    label->move(position);
    label->adjustSize();
    return label;
}

QLabel* AboutDialog::addLink(const char* id, const char* text, const QPoint& position) {
    QLabel* label = addLabel(id, text, position);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    // A CJK face's descent can be shorter than the underline lies below the baseline, and a
    // label only as tall as the text would cut the underline off; 2 pixels for its rounding.
    const QFontMetrics metrics(font);
    const int underlineBottom = metrics.ascent() + metrics.underlinePos() + metrics.lineWidth() + 2;
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->adjustSize();
    label->resize(label->width(), std::max(label->height(), underlineBottom));
    setTextColor(label, Qt::blue);
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    return label;
}

bool AboutDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == m_homePageLink) openLink(m_dialogs, kHomePageUrl);
        if (watched == m_secondSiteLink) openLink(m_dialogs, kSecondSiteUrl);
        if (watched == m_mailLink) openMail(m_dialogs, kContactMail);
    }
    return QDialog::eventFilter(watched, event);
}

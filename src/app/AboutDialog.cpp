#include "AboutDialog.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "DesktopLinks.h"
#include "SongFont.h"

AboutDialog::AboutDialog(Dialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_dialogs(dialogs) {
    setObjectName("Form2");
    setWindowTitle(QString::fromUtf8("欢迎常来"));
    setFixedSize(275, 220);
    move(266, 240);
    setFont(songFont(QString::fromUtf8("宋体"), 12));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    QLabel* heading = addLabel("Label2", "关于Orvessa", QPoint(50, 23));
    QFont headingFont = songFont(QString::fromUtf8("楷体_GB2312"), 16);
    headingFont.setFamilies(
        {QString::fromUtf8("楷体_GB2312"), "KaiTi", "AR PL UKai CN", "AR PL UMing CN"});
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setStyleSheet("color: red");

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
    label->setStyleSheet("color: blue");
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

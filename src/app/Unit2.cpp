/*
 * Builds a fixed-size dialog of five labels and turns left clicks on three of them into opening a
 * web page or a mail. The constructor places the labels through AddLabel and AddLink; AddLink also
 * makes the dialog the label's event filter, which is how clicks reach eventFilter. That method
 * finds the address by comparing the watched object with the stored label pointers.
 */
#include "Unit2.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

#include "UnitPubFun1.h"

TForm2::TForm2(TDialogs& dialogs, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_dialogs(dialogs) {
    setObjectName("Form2");
    setWindowTitle(QString::fromUtf8("欢迎常来"));
    setFixedSize(275, 220);
    move(266, 240);
    setFont(SongFont(QString::fromUtf8("宋体"), 12));
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);

    Label2 = AddLabel("Label2", "关于Orvessa", QPoint(50, 23));
    QFont heading = SongFont(QString::fromUtf8("楷体_GB2312"), 16);
    // Replaces the families SongFont set with Kai faces; the 16-pixel size stays.
    heading.setFamilies(
        {QString::fromUtf8("楷体_GB2312"), "KaiTi", "AR PL UKai CN", "AR PL UMing CN"});
    heading.setBold(true);
    Label2->setFont(heading);
    Label2->setStyleSheet("color: red");

    Label1 = AddLink("Label1", "Morvane工作室", QPoint(105, 67));
    Label3 = AddLink("Label3", "Quorrelt", QPoint(105, 91));
    Label4 = AddLink("Label4", "欢迎来信", QPoint(113, 110));

    Label5 =
        AddLabel("Label5",
                 "随着DELPHI的升级，VCL树可能会发生一些变化，所以本工具采用动态编辑的方式来添加删"
                 "除修改，以便适应DELPHI的升级！",
                 QPoint(13, 149));
    Label5->setWordWrap(true);
    // Overrides the size AddLabel computed: 216 by 48 at (13, 149) ends at (229, 197), inside the
    // 275 by 220 dialog.
    Label5->setFixedSize(216, 48);
}

QLabel* TForm2::AddLabel(const char* name, const char* text, const QPoint& position) {
    auto* label = new QLabel(QString::fromUtf8(text), this);
    label->setObjectName(name);
    label->move(position);
    label->adjustSize();
    return label;
}

QLabel* TForm2::AddLink(const char* name, const char* text, const QPoint& position) {
    QLabel* label = AddLabel(name, text, position);
    QFont font = label->font();
    font.setUnderline(true);
    label->setFont(font);
    label->setStyleSheet("color: blue");
    label->setCursor(Qt::PointingHandCursor);
    label->installEventFilter(this);
    return label;
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    // The type test comes first, since the cast is valid only for a mouse event.
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == Label1) OpenLink(m_dialogs, HomePageUrl);
        if (watched == Label3) OpenLink(m_dialogs, SecondSiteUrl);
        if (watched == Label4) OpenMail(m_dialogs, ContactMail);
    }
    return QDialog::eventFilter(watched, event);
}

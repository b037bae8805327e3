/*
 * Links are ordinary labels: addLink builds on addLabel and installs the dialog as event filter,
 * and eventFilter compares the watched label with the stored pointers to choose what opens.
 */
#pragma once

#include <QDialog>

class QLabel;
class Dialogs;

// The About box: a heading, three links and a note.
class AboutDialog : public QDialog {
  public:
    AboutDialog(Dialogs& dialogs, QWidget* parent);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* addLabel(const char* id, const char* text, const QPoint& position);
    QLabel* addLink(const char* id, const char* text, const QPoint& position);

    // Used whenever a link is clicked, so it must outlive the dialog.
    Dialogs& m_dialogs;
    QLabel* m_homePageLink;
    QLabel* m_secondSiteLink;
    QLabel* m_mailLink;
};

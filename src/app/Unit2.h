/*
 * Declares a dialog whose label pointers are set by its constructor and compared in eventFilter to
 * tell which link was clicked.
 */
#pragma once

#include <QDialog>

class QLabel;
class TDialogs;

// The About box: a heading, three links and a note.
class TForm2 : public QDialog {
  public:
    TForm2(TDialogs& dialogs, QWidget* parent);

    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QLabel* AddLabel(const char* name, const char* text, const QPoint& position);
    QLabel* AddLink(const char* name, const char* text, const QPoint& position);

    // Held by reference, so it must outlive the box.
    TDialogs& m_dialogs;
};

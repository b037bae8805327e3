#pragma once

#include <QMessageBox>
#include <QString>
#include <optional>
#include <vector>

class QWidget;

// How a message box looks: its buttons in order, its icon, and which button
// is the default (an index into buttons).
struct MessageBoxStyle {
    std::vector<QMessageBox::StandardButton> buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int defaultButton = 0;
};

// Everything the window asks the user goes through here, so that tests can
// answer in place of a person.
class Dialogs {
  public:
    virtual ~Dialogs() = default;
    // Shows a modal message box; returns the button pressed. `details` is
    // kept behind the box's "Show Details..." button; none when empty.
    virtual QMessageBox::StandardButton message(const QString& text, const QString& caption,
                                                const MessageBoxStyle& style,
                                                const QString& details) = 0;
    // The file name the user picked, or nothing when cancelled; the dialog
    // opens in `folder` (its own choice when empty) and drops blanks typed
    // around the name. The save dialog then completes a name without
    // extension with defaultSuffix and asks before replacing the file so named.
    // `suggestedName`, when given, is offered as the file's name.
    virtual std::optional<QString> saveFileName(const QString& filter, const QString& defaultSuffix,
                                                const QString& folder,
                                                const QString& suggestedName = {}) = 0;
    virtual std::optional<QString> openFileName(const QString& filter, const QString& folder) = 0;
    // An existing folder to read sources from, or nothing when cancelled; the
    // dialog opens in `folder` (its own choice when empty). Its field for the
    // symbols of conditional compilation starts with `symbols` and leaves
    // there what the user typed.
    virtual std::optional<QString> sourceFolder(const QString& caption, const QString& folder,
                                                QString& symbols) = 0;
    // A line of text of at most maxLength characters, or nothing when cancelled.
    virtual std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                             const QString& value, int maxLength) = 0;
};

// The real dialogs, over the program's active window (the diagram's, when
// asked from there), else over `parent`.
class QtDialogs : public Dialogs {
  public:
    explicit QtDialogs(QWidget* parent) : m_parent(parent) {}
    QMessageBox::StandardButton message(const QString& text, const QString& caption,
                                        const MessageBoxStyle& style,
                                        const QString& details) override;
    std::optional<QString> saveFileName(const QString& filter, const QString& defaultSuffix,
                                        const QString& folder,
                                        const QString& suggestedName = {}) override;
    std::optional<QString> openFileName(const QString& filter, const QString& folder) override;
    std::optional<QString> sourceFolder(const QString& caption, const QString& folder,
                                        QString& symbols) override;
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& value, int maxLength) override;

  private:
    QWidget* owner() const;

    QWidget* m_parent;
};

// A message box set up as `style` says, not yet shown.
QMessageBox* createMessageBox(QWidget* parent, const QString& text, const QString& caption,
                              const MessageBoxStyle& style, const QString& details);

// "Text(*.txt)|*.txt" pairs of description and pattern as a Qt name filter.
QString qtNameFilter(const QString& filter);
// What a file dialog offers: the command's own filter, then all files.
QString fileDialogFilter(const QString& filter);

#include "Dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QStringList>

QMessageBox* createMessageBox(QWidget* parent, const QString& text, const QString& caption,
                              const MessageBoxStyle& style, const QString& details) {
    auto* box = new QMessageBox(style.icon, caption, text, QMessageBox::NoButton, parent);
    for (QMessageBox::StandardButton button : style.buttons) box->addButton(button);
    box->setDefaultButton(style.buttons.at(style.defaultButton));
    box->setDetailedText(details);
    return box;
}

QMessageBox::StandardButton QtDialogs::message(const QString& text, const QString& caption,
                                               const MessageBoxStyle& style,
                                               const QString& details) {
    QMessageBox* box = createMessageBox(m_parent, text, caption, style, details);
    box->exec();
    auto* clicked = box->clickedButton();
    const auto button = clicked ? box->standardButton(clicked) : QMessageBox::Cancel;
    delete box;
    return button;
}

QString qtNameFilter(const QString& filter) {
    const QStringList parts = filter.split('|');
    QStringList filters;
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString& pattern = parts[i + 1];
        // Qt reads the patterns from the parentheses at the end.
        filters << (description.endsWith("(" + pattern + ")") ? description
                                                              : description + " (" + pattern + ")");
    }
    return filters.join(";;");
}

std::optional<QString> QtDialogs::saveFileName(const QString& filter,
                                               const QString& defaultSuffix) {
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(qtNameFilter(filter));
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::openFileName(const QString& filter) {
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(qtNameFilter(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> QtDialogs::folderName(const QString& caption) {
    const QString folder = QFileDialog::getExistingDirectory(m_parent, caption);
    if (folder.isEmpty()) return std::nullopt;
    return folder;
}

std::optional<QString> QtDialogs::inputText(const QString& caption, const QString& prompt,
                                            const QString& value, int maxLength) {
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    for (QLineEdit* line : dialog.findChildren<QLineEdit*>()) line->setMaxLength(maxLength);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

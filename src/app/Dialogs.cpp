#include "Dialogs.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QStringList>

QMessageBox* CreateMessageBox(QWidget* parent, const QString& text, const QString& caption,
                              const TMsgBoxStyle& style) {
    auto* box = new QMessageBox(style.Icon, caption, text, QMessageBox::NoButton, parent);
    for (QMessageBox::StandardButton button : style.Buttons) box->addButton(button);
    box->setDefaultButton(style.Buttons.at(style.DefaultButton));
    return box;
}

QMessageBox::StandardButton TQtDialogs::Message(const QString& text, const QString& caption,
                                                const TMsgBoxStyle& style) {
    QMessageBox* box = CreateMessageBox(m_parent, text, caption, style);
    box->exec();
    auto* clicked = box->clickedButton();
    const auto button = clicked ? box->standardButton(clicked) : QMessageBox::Cancel;
    delete box;
    return button;
}

QString QtNameFilter(const QString& filter) {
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

std::optional<QString> TQtDialogs::SaveFileName(const QString& filter,
                                                const QString& defaultSuffix) {
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtNameFilter(filter));
    dialog.setDefaultSuffix(defaultSuffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> TQtDialogs::OpenFileName(const QString& filter) {
    QFileDialog dialog(m_parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QtNameFilter(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
}

std::optional<QString> TQtDialogs::InputQuery(const QString& caption, const QString& prompt,
                                              const QString& value, int maxLength) {
    QInputDialog dialog(m_parent);
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    for (QLineEdit* line : dialog.findChildren<QLineEdit*>()) line->setMaxLength(maxLength);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

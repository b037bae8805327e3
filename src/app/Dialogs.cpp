/*
 * Asks the user things through modal Qt dialogs and hands back plain values. Each request builds
 * its dialog over the window owner() picks, runs it to the end and reads the answer before the
 * dialog is destroyed; a cancelled file, folder or text request gives std::nullopt. The file
 * requests first turn their "description|pattern" filter into Qt's form. No state passes from one
 * request to the next, so folders, names and symbols must come from the caller.
 */
#include "Dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QStringList>

#include "DisplayText.h"

// The default is looked up with at(), so an empty button list or an index outside it throws
// std::out_of_range. The buttons go in first because Qt can only make a default of one the box
// already has.
QMessageBox* createMessageBox(QWidget* parent, const QString& text, const QString& caption,
                              const MessageBoxStyle& style, const QString& details) {
    auto* box = new QMessageBox(style.icon, caption, text, QMessageBox::NoButton, parent);
    for (QMessageBox::StandardButton button : style.buttons) box->addButton(button);
    box->setDefaultButton(style.buttons.at(style.defaultButton));
    box->setDetailedText(details);
    return box;
}

QWidget* QtDialogs::owner() const {
    QWidget* active = QApplication::activeWindow();
    return active ? active : m_parent;
}

// The clicked button belongs to the box, so it is translated to its standard value before the
// delete. A box that ends with no button clicked counts as Cancel, even if the style offers no
// such button.
QMessageBox::StandardButton QtDialogs::message(const QString& text, const QString& caption,
                                               const MessageBoxStyle& style,
                                               const QString& details) {
    QMessageBox* box = createMessageBox(owner(), text, caption, style, details);
    box->exec();
    auto* clicked = box->clickedButton();
    const auto button = clicked ? box->standardButton(clicked) : QMessageBox::Cancel;
    delete box;
    return button;
}

// "Text(*.txt)|*.txt" stays "Text(*.txt)", while "Text|*.txt" becomes "Text (*.txt)". A last part
// without a partner is dropped.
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

QString fileDialogFilter(const QString& filter) {
    return qtNameFilter(filter) + ";;" + QString::fromUtf8("所有文件 (*)");
}

namespace {

// Qt's own file dialog, whose texts follow the program's translations and
// whose name field can be read before the dialog acts on it.
class FileDialog : public QFileDialog {
  public:
    FileDialog(QWidget* parent, const QString& filter, const QString& folder)
        : QFileDialog(parent) {
        // accept() finds the name field by its object name, which only Qt's own dialog has.
        setOption(QFileDialog::DontUseNativeDialog);
        setNameFilter(fileDialogFilter(filter));
        if (!folder.isEmpty()) setDirectory(folder);
    }

    std::optional<QString> run() {
        if (exec() != QDialog::Accepted || selectedFiles().isEmpty()) return std::nullopt;
        return selectedFiles().first();
    }

    // The dialog completes the name with its suffix and checks for a file to
    // replace as it accepts; blanks typed around the name must be gone by then.
    void accept() override {
        if (auto* name = findChild<QLineEdit*>("fileNameEdit")) {
            const QString trimmed = trimBlanks(name->text());
            if (trimmed != name->text()) name->setText(trimmed);
        }
        QFileDialog::accept();
    }
};

}  // namespace

std::optional<QString> QtDialogs::saveFileName(const QString& filter, const QString& defaultSuffix,
                                               const QString& folder,
                                               const QString& suggestedName) {
    FileDialog dialog(owner(), filter, folder);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(defaultSuffix);
    // With no name selected here, the field starts out empty.
    if (!suggestedName.isEmpty()) dialog.selectFile(suggestedName);
    return dialog.run();
}

std::optional<QString> QtDialogs::openFileName(const QString& filter, const QString& folder) {
    FileDialog dialog(owner(), filter, folder);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return dialog.run();
}

// `symbols` is written only once a folder is accepted, so cancelling leaves the caller's text as
// it was.
std::optional<QString> QtDialogs::sourceFolder(const QString& caption, const QString& folder,
                                               QString& symbols) {
    QFileDialog dialog(owner(), caption, folder);
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own dialog, whose grid takes one more row for the symbols.
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
    auto* field = new QLineEdit(symbols, &dialog);
    field->setObjectName("conditionalSymbols");
    field->setPlaceholderText(QString::fromUtf8("例如 FMX -MSWINDOWS：定义 FMX，取消 MSWINDOWS"));
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // The new row goes below the existing ones: the label takes column 0 and the field the
        // rest, two columns in a grid of three.
        const int row = grid->rowCount();
        grid->addWidget(new QLabel(QString::fromUtf8("条件编译符号："), &dialog), row, 0);
        grid->addWidget(field, row, 1, 1, grid->columnCount() - 1);
    }
    // Tab goes from the folder's name to the symbols, then on as before.
    if (auto* name = dialog.findChild<QLineEdit*>("fileNameEdit")) {
        // Read before the order changes, since afterwards the name's successor is the new field.
        QWidget* after = name->nextInFocusChain();
        QWidget::setTabOrder(name, field);
        if (after && after != field) QWidget::setTabOrder(field, after);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    symbols = field->text();
    return dialog.selectedFiles().front();
}

std::optional<QString> QtDialogs::inputText(const QString& caption, const QString& prompt,
                                            const QString& value, int maxLength) {
    QInputDialog dialog(owner());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    // The limit comes after the value, so a starting text longer than maxLength is cut to it.
    for (QLineEdit* line : dialog.findChildren<QLineEdit*>()) line->setMaxLength(maxLength);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue();
}

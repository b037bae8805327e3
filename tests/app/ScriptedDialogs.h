#pragma once

// Answers the window's dialogs from a script and records what was asked.

#include <QApplication>
#include <QString>
#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "app/Dialogs.h"

// Lets test failures print texts rather than bytes.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

struct AskedMessage {
    QString Text;
    QString Caption;
    MessageBoxStyle Style;
    QString Details;
};

struct AskedInput {
    QString Caption;
    QString Prompt;
    QString Value;
    int MaxLength = 0;
};

struct AskedFile {
    bool Save = false;
    QString Filter;
    QString DefaultSuffix;
    QString Folder;
    QString SuggestedName;
};

class ScriptedDialogs : public Dialogs {
  public:
    QMessageBox::StandardButton message(const QString& text, const QString& caption,
                                        const MessageBoxStyle& style,
                                        const QString& details) override {
        NoteBusyCursor();
        Messages.push_back({text, caption, style, details});
        if (OnMessage) OnMessage();
        if (ButtonAnswers.empty()) return style.buttons.at(style.defaultButton);
        const auto answer = ButtonAnswers.front();
        ButtonAnswers.pop_front();
        return answer;
    }
    std::optional<QString> saveFileName(const QString& filter, const QString& defaultSuffix,
                                        const QString& folder,
                                        const QString& suggestedName = {}) override {
        NoteBusyCursor();
        Files.push_back({true, filter, defaultSuffix, folder, suggestedName});
        return Next(FileAnswers);
    }
    std::optional<QString> openFileName(const QString& filter, const QString& folder) override {
        NoteBusyCursor();
        Files.push_back({false, filter, {}, folder, {}});
        return Next(FileAnswers);
    }
    std::optional<QString> sourceFolder(const QString& caption, const QString& folder,
                                        QString& symbols) override {
        NoteBusyCursor();
        FolderCaptions.push_back(caption);
        FolderStarts.push_back(folder);
        SymbolStarts.push_back(symbols);
        if (SymbolsTyped) symbols = *SymbolsTyped;
        return Next(FolderAnswers);
    }
    std::optional<QString> inputText(const QString& caption, const QString& prompt,
                                     const QString& value, int maxLength) override {
        NoteBusyCursor();
        Inputs.push_back({caption, prompt, value, maxLength});
        return Next(InputAnswers);
    }

    // Texts of the message boxes shown so far, in order.
    std::vector<QString> MessageTexts() const {
        std::vector<QString> texts;
        for (const AskedMessage& m : Messages) texts.push_back(m.Text);
        return texts;
    }

    // Answers for the file dialogs in turn; nothing stands for Cancel.
    std::deque<std::optional<QString>> FileAnswers;
    // Buttons pressed in the message boxes in turn; the default button once these run out.
    std::deque<QMessageBox::StandardButton> ButtonAnswers;
    std::vector<AskedMessage> Messages;
    // Runs as each message box is shown.
    std::function<void()> OnMessage;
    std::vector<AskedFile> Files;
    // Answers for the folder dialog in turn; nothing stands for Cancel.
    std::deque<std::optional<QString>> FolderAnswers;
    std::vector<QString> FolderCaptions;
    // The folder each folder dialog opened in, and its symbols' field.
    std::vector<QString> FolderStarts;
    std::vector<QString> SymbolStarts;
    // What the user types into the symbols' field; left as it was when nothing.
    std::optional<QString> SymbolsTyped;
    // Answers for the input box in turn; nothing stands for Cancel.
    std::deque<std::optional<QString>> InputAnswers;
    std::vector<AskedInput> Inputs;
    // Dialogs asked while the busy cursor was up: a user waited on by a dialog
    // must not be told to wait.
    int AskedUnderBusyCursor = 0;

  private:
    void NoteBusyCursor() {
        if (QApplication::overrideCursor()) ++AskedUnderBusyCursor;
    }
    static std::optional<QString> Next(std::deque<std::optional<QString>>& answers) {
        std::optional<QString> answer;
        if (answers.empty()) return answer;
        answer.swap(answers.front());
        answers.pop_front();
        return answer;
    }
};

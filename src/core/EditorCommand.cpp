/*
 * Turns an editor command into program arguments in two passes. SplitCommandWords walks the bytes
 * once, handing each piece to a Read function that appends to the current word and returns the
 * next position. EditorCommandLine then fills the placeholders in each finished word, so what is
 * put in is never parsed for blanks or quotes.
 */
#include "EditorCommand.h"

#include "Error.h"

namespace core {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Between double quotes a backslash is itself but before these.
bool EscapableInDoubleQuotes(char c) {
    return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

// A backslash before a line break joins the lines, as in a shell script.
bool IsLineContinuation(std::string_view command, std::size_t at) {
    // A backslash that ends the command is no continuation; it goes on to ReadEscaped, which
    // throws.
    return command[at] == '\\' && at + 1 < command.size() && command[at + 1] == '\n';
}

Error UnclosedQuote(char quote, std::size_t at) {
    return Error("The editor command has no closing " + std::string(1, quote) +
                 " for the one at character " + std::to_string(at + 1));
}

// Each Read function takes the piece that starts at `at` onto `word` and
// returns where the next piece starts.

std::size_t ReadSingleQuoted(std::string_view command, std::size_t at, std::string& word) {
    const std::size_t close = command.find('\'', at + 1);
    if (close == std::string_view::npos) throw UnclosedQuote('\'', at);
    // For 'a b' at 0 the closing quote is at 4, so three bytes from 1 are taken and reading goes
    // on at 5.
    word.append(command.substr(at + 1, close - at - 1));
    return close + 1;
}

std::size_t ReadDoubleQuoted(std::string_view command, std::size_t at, std::string& word) {
    for (std::size_t i = at + 1; i < command.size(); ++i) {
        const char c = command[i];
        if (c == '"') return i + 1;
        if (c == '\\' && i + 1 < command.size() && EscapableInDoubleQuotes(command[i + 1])) {
            ++i;
            // An escaped line break adds nothing: both it and its backslash vanish.
            if (command[i] != '\n') word += command[i];
        } else {
            word += c;
        }
    }
    throw UnclosedQuote('"', at);
}

std::size_t ReadEscaped(std::string_view command, std::size_t at, std::string& word) {
    if (at + 1 == command.size())
        throw Error("The editor command ends in a backslash that escapes nothing");
    // A line break does not get here from SplitCommandWords, which takes a continuation first.
    word += command[at + 1];
    return at + 2;
}

std::size_t ReadPiece(std::string_view command, std::size_t at, std::string& word) {
    switch (command[at]) {
        case '\'':
            return ReadSingleQuoted(command, at, word);
        case '"':
            return ReadDoubleQuoted(command, at, word);
        case '\\':
            return ReadEscaped(command, at, word);
        default:
            word += command[at];
            return at + 1;
    }
}

std::string ReplacePlaceholders(std::string_view word, std::string_view file,
                                const std::string& line) {
    std::string result;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // The '\0' stands in after the last character, so a % at the end is copied as it is.
        const char next = i + 1 < word.size() ? word[i + 1] : '\0';
        if (word[i] == '%' && (next == 'f' || next == 'l' || next == '%')) {
            // The scan covers `word`, not `result`: a %l inside the file name stays, and %%f
            // becomes %f.
            result += next == 'f' ? file : next == 'l' ? std::string_view(line) : "%";
            ++i;
        } else {
            result += word[i];
        }
    }
    return result;
}

}  // namespace

std::vector<std::string> SplitCommandWords(std::string_view command) {
    std::vector<std::string> words;
    std::string word;
    // Apart from `word` being empty: "" is a word, and blanks alone are none.
    bool inWord = false;
    for (std::size_t at = 0; at < command.size();) {
        if (IsBlank(command[at])) {
            if (inWord) words.push_back(std::move(word));
            // A moved-from string has no guaranteed content, so it is emptied before the next
            // word.
            word.clear();
            inWord = false;
            ++at;
        } else if (IsLineContinuation(command, at)) {
            // `inWord` is left alone, so a continuation neither ends a word nor starts one.
            at += 2;
        } else {
            inWord = true;
            at = ReadPiece(command, at, word);
        }
    }
    if (inWord) words.push_back(std::move(word));
    return words;
}

std::vector<std::string> EditorCommandLine(std::string_view command, std::string_view file,
                                           int line) {
    std::vector<std::string> words = SplitCommandWords(command);
    const std::string lineText = std::to_string(line);
    // The number of words stays the same, even where an empty `file` leaves a word empty.
    for (std::string& word : words) word = ReplacePlaceholders(word, file, lineText);
    return words;
}

}  // namespace core

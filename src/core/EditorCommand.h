#pragma once

#include <string>
#include <string_view>
#include <vector>

// The user's editor command, such as `kate --line %l %f`, made into the
// program and arguments that open a source file at a line. The words are run
// directly, never through a shell, so a file name cannot inject anything.
namespace core {

// The words of `command` as a POSIX shell splits them: blanks (space, tab,
// newline) part words; '...' keeps everything as it is; "..." keeps blanks,
// and a backslash in it escapes only $ ` " \ and newline; elsewhere a
// backslash escapes any character; quoted and unquoted pieces side by side make
// one word, and "" or '' an empty one. Nothing is expanded: $VAR, globs, ~,
// #, ;, |, && and redirections are plain text. The text is read as bytes, which
// is right for UTF-8. Throws Error for an unclosed quote or a backslash that
// ends the command.
std::vector<std::string> SplitCommandWords(std::string_view command);

// The words of `command` with %f replaced by `file`, %l by `line` and %% by a
// single % in each word; any other % stays as it is. Replacing after splitting
// keeps a file name with blanks or quotes one argument. A command of blanks
// only gives no words. Throws as SplitCommandWords does.
std::vector<std::string> EditorCommandLine(std::string_view command, std::string_view file,
                                           int line);

}  // namespace core

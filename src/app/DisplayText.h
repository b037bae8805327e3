#pragma once

#include <QString>
#include <string>
#include <string_view>

// The document's texts are code page 936 bytes; the window shows Unicode.
// Converting for display never changes the stored bytes.
QString fromCp936(std::string_view bytes);
// Characters that code page 936 lacks become "?".
std::string toCp936(const QString& text);
// Without the characters of code 32 or less at either end, the blanks and
// line breaks a file name or unit name typed by hand may carry.
QString trimBlanks(const QString& text);
// The text up to its first line break: captions and unit names are one line.
QString firstLine(const QString& text);

/*
 * Bridges QString and the core's byte strings, with UTF-8 as the step between.
 */
#include "DisplayText.h"

#include <QRegularExpression>

#include "core/Cp936.h"

QString fromCp936(std::string_view bytes) {
    return QString::fromStdString(core::Cp936ToUtf8(bytes));
}

std::string toCp936(const QString& text) {
    return core::Utf8ToCp936(text.toStdString());
}

QString trimBlanks(const QString& text) {
    // Blanks and control characters are single bytes in UTF-8 too.
    return QString::fromStdString(std::string(core::Trim(text.toStdString())));
}

QString firstLine(const QString& text) {
    // Stops at either character, so "a\r\nb" gives "a" and a leading break gives an empty text.
    const qsizetype end = text.indexOf(QRegularExpression("[\\r\\n]"));
    return end < 0 ? text : text.left(end);
}

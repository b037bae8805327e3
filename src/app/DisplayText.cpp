#include "DisplayText.h"

#include <QRegularExpression>

#include "Cp936.h"

QString fromCp936(std::string_view bytes) {
    return QString::fromStdString(core::Cp936ToUtf8(bytes));
}

std::string toCp936(const QString& text) {
    return core::Utf8ToCp936(text.toStdString());
}

QString trimBlanks(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32) ++begin;
    while (end > begin && text[end - 1].unicode() <= 32) --end;
    return text.mid(begin, end - begin);
}

QString firstLine(const QString& text) {
    const qsizetype end = text.indexOf(QRegularExpression("[\\r\\n]"));
    return end < 0 ? text : text.left(end);
}

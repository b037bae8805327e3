#include "DisplayText.h"

#include "Cp936.h"

QString fromCp936(std::string_view bytes) {
    return QString::fromStdString(core::Cp936ToUtf8(bytes));
}

std::string toCp936(const QString& text) {
    return core::Utf8ToCp936(text.toStdString());
}

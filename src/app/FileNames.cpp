/*
 * Converts file names with QFile's encoding pair and tests for existence.
 */
#include "FileNames.h"

#include <QByteArray>
#include <QFile>
#include <filesystem>
#include <system_error>

QString fileNameText(const std::string& bytes) {
    return QFile::decodeName(QByteArray::fromStdString(bytes));
}

std::string fileNameBytes(const QString& name) {
    return QFile::encodeName(name).toStdString();
}

bool fileExists(const std::string& name) {
    std::error_code error;
    // Passing error makes a failed check return false instead of throwing.
    return !name.empty() && std::filesystem::exists(name, error);
}

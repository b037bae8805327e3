#pragma once

#include <QString>
#include <string>

// File names are bytes: one that is not valid UTF-8 still names its file.
QString fileNameText(const std::string& bytes);
std::string fileNameBytes(const QString& name);
// False for an empty name and for one that cannot be checked.
bool fileExists(const std::string& name);

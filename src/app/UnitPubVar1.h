#pragma once

#include <string>

#include "TreeFile.h"

// State the window's commands share.
struct TPubVar {
    // CurrentFile and SelIndex, shared with the settings file.
    core::FileState File;
    // Absolute index of the last hit of Find, -1 after a Find that found nothing.
    int FindPos = 0;
    // The trimmed text of the last successful Find, in code page 936.
    std::string FindText;
};

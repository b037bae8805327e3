#pragma once

#include "TreeFile.h"

// State the window's commands share.
struct TPubVar {
    // CurrentFile and SelIndex, shared with the settings file.
    core::FileState File;
};

#pragma once

#include <optional>
#include <string>
#include <vector>

// The command line `orvessa [--help] [--version] [FILE]`, among Qt's own
// options (-platform NAME, -style NAME, -reverse ...).

struct CommandLine {
    // Set once the run is over, its output printed: 0 after --help or
    // --version, 2 after a usage error.
    std::optional<int> exitCode;
    // As given, or empty.
    std::string fileToOpen;
    // The program's name and Qt's options with their values, pointing into
    // argv and ended by a null pointer: the window's application is given
    // these alone, so that it takes no file for an option of its own.
    std::vector<char*> qtArguments;
};

// Reads the arguments before the window's application exists: help, version
// and usage errors need no display.
CommandLine readCommandLine(int argc, char** argv);

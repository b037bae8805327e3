#pragma once

#include <optional>
#include <string>

// The command line `orvessa [--help] [--version] [FILE]`.

// After --help or --version, printed, the exit status of the run (0); it
// needs no display, so it runs before the window's application exists.
std::optional<int> answerHelpOrVersion(int argc, char** argv);

struct CommandLine {
    // Set after a usage error, printed: the run ends with this status (2).
    std::optional<int> exitCode;
    // An absolute path, or empty.
    std::string fileToOpen;
};

// Reads the arguments the application left after taking its own (-platform,
// -session ...).
CommandLine readCommandLine(int argc, char** argv);

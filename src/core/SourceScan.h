#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ProgressSink.h"

namespace core {

// Something the user should look at after a scan or a merge, tied to the
// place in the sources it concerns.
struct SourceReport {
    std::string File;
    int Line = 0;
    std::string Message;  // code page 936
    // Index in SourceScan::Classes of the class it is about; -1 when it is
    // about the file.
    int ClassIndex = -1;
};

// A class as the sources declare it, or a parent they name but do not declare.
struct SourceClass {
    // Code page 936, whole: "TList<T>", "TOuter.TInner".
    std::string Name;
    // Empty for a parent the sources do not declare.
    std::string UnitName;
    // Index of the parent in SourceScan::Classes; -1 for a root.
    int Parent = -1;
    // Where it is declared; empty for a parent the sources do not declare.
    std::string File;
    int Line = 0;
    // For a parent the sources do not declare: the names of the units where
    // the classes naming it would look for it, the first first, case folded.
    std::vector<std::string> UnitsInScope;
};

struct SourceScan {
    // Declared classes first, then the undeclared parents.
    std::vector<SourceClass> Classes;
    int DeclaredCount = 0;
    int FileCount = 0;
    // Each text once, at its first place; one found at other places too ends
    // with "(and N more like it)".
    std::vector<SourceReport> Warnings;
    // The places warned about: the same text at several places counts for each.
    int WarningCount = 0;
};

// Changes to the symbols each unit's conditional compilation starts with,
// Free Pascal's or Delphi's as the unit is written for: names in any case.
struct ScanOptions {
    std::vector<std::string> Define;
    std::vector<std::string> Undefine;
};

// The changes "FMX -MSWINDOWS" says, blanks or commas between them: FMX
// defined, MSWINDOWS undefined.
ScanOptions ParseSymbolChanges(std::string_view text);

// Reads the Object Pascal files (.pas .pp .dpr .lpr .inc) at `paths` (files,
// or folders read recursively) and finds every class they declare with its
// unit and parent. Tells `progress` each folder as it walks them, at no
// step, then advances it by one per file. Throws Error when a
// path does not exist or cannot be read; a file or folder under a path that
// cannot be read is a warning.
SourceScan ScanSources(const std::vector<std::string>& paths, ProgressSink& progress,
                       const ScanOptions& options = {});

}  // namespace core

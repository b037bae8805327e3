#pragma once

#include <string_view>

namespace core {

// Where a class is declared: a source file's path and a line, counted from 1.
// A location without a file is none.
struct SourceLocation {
    std::string_view File;
    int Line = 0;

    explicit operator bool() const { return !File.empty(); }
    bool operator==(const SourceLocation&) const = default;
};

}  // namespace core

#pragma once

#include <string>
#include <string_view>

#include "ClassTree.h"

// Searching captions: ASCII letters match without regard to case, other
// characters exactly, and a match starts and ends on character boundaries,
// so two different double-byte characters never compare equal.
namespace core {

// The text with the ASCII letters of its single-byte characters in upper case.
std::string FoldCase(std::string_view text);

// Whether `foldedText` (made by FoldCase) occurs in `caption`.
bool ContainsText(std::string_view caption, std::string_view foldedText);

// Absolute index of the first node at or after index `from` whose caption
// contains `text`; -1 when there is none.
int FindCaption(const ClassTree& tree, std::string_view text, int from);

}  // namespace core

#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "ClassTree.h"

// Searching captions: ASCII letters match without regard to case, other
// characters exactly, and a match starts and ends on character boundaries,
// so two different double-byte characters never compare equal.
namespace core {

// Whether `foldedText` (made by FoldCase) occurs in `caption`.
bool ContainsText(std::string_view caption, std::string_view foldedText);

// Position of the first node at or after position `from` whose caption
// contains `text`; -1 when there is none.
int FindCaption(const ClassTree& tree, std::string_view text, int from);

// Positions of every node whose caption contains the query, trimmed as Find
// trims it, in pre-order; none for a blank query.
std::vector<int> FindEveryCaption(const ClassTree& tree, std::string_view query);

// Find and Find next: the last hit and the text it was found with. Find next
// goes on from the last hit, not from the selection, and never wraps around.
class CaptionSearch {
  public:
    enum class Outcome {
        Nothing,       // no search ran; nothing to show
        Found,         // LastHit() is the node to select
        NotFound,      // Find found no caption
        NoFurtherHit,  // Find next ran past the last node
    };

    // Searches every caption for the query, trimmed. An empty query changes
    // nothing; a blank one, or an empty tree, forgets the last hit.
    Outcome Find(const ClassTree& tree, std::string_view query);
    // Searches after the last hit for the text of the last successful Find.
    // After a Find that found nothing there is nothing to go on from; after
    // the last hit the last hit stays, so asking again says the same.
    Outcome FindNext(const ClassTree& tree);

    // Position of the last hit; -1 after a Find that found nothing.
    int LastHit() const { return m_lastHit; }
    // The trimmed text of the last successful Find.
    const std::string& Text() const { return m_text; }

  private:
    // Before any Find there is no text, so Find next has nothing to look for.
    int m_lastHit = 0;
    std::string m_text;
};

}  // namespace core

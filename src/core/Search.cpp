/*
 * Finds captions by folding the query once and comparing it at each character boundary, node by
 * node in pre-order. CaptionSearch keeps the last hit's position and text between calls, so
 * FindNext resumes one position further on.
 */
#include "Search.h"

#include "Cp936.h"

namespace core {

namespace {

// Whether foldedText matches the caption's characters starting at `pos`,
// a character boundary.
bool MatchesAt(std::string_view caption, std::size_t pos, std::string_view foldedText) {
    std::size_t k = 0;
    while (k < foldedText.size()) {
        if (pos + k >= caption.size()) return false;
        const std::size_t length = CharLength(caption, pos + k);
        if (length == 1) {
            // Only single bytes are folded. The second byte of a double-byte character can equal
            // an ASCII letter, so pairs are compared unchanged.
            if (FoldByte(caption[pos + k]) != foldedText[k]) return false;
        } else if (k + 1 >= foldedText.size() ||
                   caption.compare(pos + k, 2, foldedText, k, 2) != 0) {
            return false;
        }
        k += length;
    }
    return true;
}

}  // namespace

bool ContainsText(std::string_view caption, std::string_view foldedText) {
    for (std::size_t pos = 0; pos < caption.size(); pos += CharLength(caption, pos))
        if (MatchesAt(caption, pos, foldedText)) return true;
    // Reached with an empty text only when the caption is empty too, which counts as a match.
    return foldedText.empty();
}

int FindCaption(const ClassTree& tree, std::string_view text, int from) {
    // Starting one past the last node is a normal call: after a hit at position 9 of 10, the next
    // search starts at 10 and gets -1.
    if (from < 0 || from >= tree.NodeCount()) return -1;
    const std::string folded = FoldCase(text);
    int position = from;
    for (TreeNode node = tree.NodeAt(from); node; node = node->Next(), ++position)
        if (ContainsText(node->Caption(), folded)) return position;
    return -1;
}

std::vector<int> FindEveryCaption(const ClassTree& tree, std::string_view query) {
    std::vector<int> hits;
    const std::string_view text = Trim(query);
    if (text.empty()) return hits;
    for (int hit = FindCaption(tree, text, 0); hit >= 0; hit = FindCaption(tree, text, hit + 1))
        hits.push_back(hit);
    return hits;
}

CaptionSearch::Outcome CaptionSearch::Find(const ClassTree& tree, std::string_view query) {
    if (query.empty()) return Outcome::Nothing;
    const std::string_view text = Trim(query);
    m_lastHit = -1;
    if (text.empty() || tree.NodeCount() == 0) return Outcome::Nothing;
    const int hit = FindCaption(tree, text, 0);
    if (hit < 0) return Outcome::NotFound;
    m_lastHit = hit;
    // Set only on success, so a failed search keeps the older text; the -1 in m_lastHit is what
    // stops FindNext from using it.
    m_text = text;
    return Outcome::Found;
}

CaptionSearch::Outcome CaptionSearch::FindNext(const ClassTree& tree) {
    if (m_lastHit == -1) return Outcome::Nothing;
    if (m_text.empty() || tree.NodeCount() == 0) return Outcome::Nothing;
    const int hit = FindCaption(tree, m_text, m_lastHit + 1);
    if (hit < 0) return Outcome::NoFurtherHit;
    m_lastHit = hit;
    return Outcome::Found;
}

}  // namespace core

#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "SourceFiles.h"
#include "SourceScan.h"

namespace core::scan {

// The warnings of a scan, in the order they arise. A warning is counted once
// per place: a file included by several units reports the same thing once.
// Warnings of the same text are listed once, at the first place, so that a
// hostile folder cannot fill the report with copies.
class ScanWarnings {
  public:
    explicit ScanWarnings(const SourceFiles& files) : m_files(files) {}

    // `declaration` is the index of the declaration it is about, if any,
    // which is also the class's index in SourceScan::Classes.
    void Add(int file, int line, std::string message, int declaration = -1) {
        const auto [text, isNew] = m_textIndex.try_emplace(message, m_reports.size());
        const std::size_t report = text->second;
        if (!m_places.insert(Place{report, file, line}).second) return;
        ++m_count;
        if (isNew) {
            m_reports.push_back({m_files.Path(file), line, std::move(message), declaration});
            m_moreLikeIt.push_back(0);
        } else {
            ++m_moreLikeIt[report];
        }
    }
    std::string Where(int file, int line) const { return m_files.Where(file, line); }
    // Every place warned about, the same text at several places included.
    int Count() const { return m_count; }
    std::vector<SourceReport> Take() {
        for (std::size_t i = 0; i < m_reports.size(); ++i)
            if (m_moreLikeIt[i] > 0)
                m_reports[i].Message +=
                    " (and " + std::to_string(m_moreLikeIt[i]) + " more like it)";
        return std::move(m_reports);
    }

  private:
    struct Place {
        std::size_t Report;
        int File;
        int Line;
        bool operator==(const Place&) const = default;
    };
    struct PlaceHash {
        std::size_t operator()(const Place& place) const {
            return std::hash<std::size_t>()(place.Report) ^
                   (std::hash<long long>()((static_cast<long long>(place.File) << 32) ^
                                           place.Line) *
                    31);
        }
    };

    const SourceFiles& m_files;
    std::unordered_map<std::string, std::size_t> m_textIndex;  // text to its report
    std::unordered_set<Place, PlaceHash> m_places;
    std::vector<SourceReport> m_reports;
    std::vector<int> m_moreLikeIt;  // per report: its text's other places
    int m_count = 0;
};

}  // namespace core::scan

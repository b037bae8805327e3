#pragma once

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "SourceFiles.h"
#include "SourceScan.h"

namespace core::scan {

// The warnings of a scan, in the order they arise, each once: a file
// included by several units reports the same thing once.
class ScanWarnings {
  public:
    explicit ScanWarnings(const SourceFiles& files) : m_files(files) {}

    // `declaration` is the index of the declaration it is about, if any,
    // which is also the class's index in SourceScan::Classes.
    void Add(int file, int line, std::string message, int declaration = -1) {
        if (m_warned.insert(m_files.Where(file, line) + ' ' + message).second)
            m_reports.push_back({m_files.Path(file), line, std::move(message), declaration});
    }
    std::string Where(int file, int line) const { return m_files.Where(file, line); }
    std::vector<SourceReport> Take() { return std::move(m_reports); }

  private:
    const SourceFiles& m_files;
    std::unordered_set<std::string> m_warned;
    std::vector<SourceReport> m_reports;
};

}  // namespace core::scan

#pragma once

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace core {

// A failure that ends the current command. The message is shown to the user
// word for word, so it carries the platform's own wording; the detail beside
// it says why where the message alone does not ("incorrect header check"),
// for the command-line tool, which prints both.
class Error : public std::runtime_error {
  public:
    explicit Error(const std::string& message, std::string detail = {})
        : std::runtime_error(message), m_fileNameAt(message.size()), m_detail(std::move(detail)) {}

    // "Cannot open file NAME": a message that ends with the file's name.
    static Error NamingFile(const std::string& message, const std::string& fileName,
                            std::string detail) {
        Error error(message + " " + fileName, std::move(detail));
        error.m_fileNameAt = message.size();
        return error;
    }

    // The message without the file's name it may end with, for a caller that
    // names the file itself: "Cannot open file".
    std::string_view WithoutFileName() const { return std::string_view(what(), m_fileNameAt); }
    // Empty when the message says all there is.
    const std::string& Detail() const { return m_detail; }

  private:
    std::size_t m_fileNameAt;
    std::string m_detail;
};

// The system's reason for the failure of the call just made; empty when it
// gave none.
inline std::string SystemReason(int error = errno) {
    return error ? std::generic_category().message(error) : std::string();
}

inline Error CannotCreateFile(const std::string& name, std::string detail = {}) {
    return Error::NamingFile("Cannot create file", name, std::move(detail));
}
inline Error CannotOpenFile(const std::string& name, std::string detail = {}) {
    return Error::NamingFile("Cannot open file", name, std::move(detail));
}
inline Error StreamReadError(std::string detail = {}) {
    return Error("Stream read error", std::move(detail));
}
inline Error StreamWriteError(std::string detail = {}) {
    return Error("Stream write error", std::move(detail));
}
inline Error OutOfMemory() {
    return Error("Out of memory");
}
inline Error InvalidIndex(std::string detail = {}) {
    return Error("Invalid index", std::move(detail));
}

}  // namespace core

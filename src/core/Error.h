#pragma once

#include <stdexcept>
#include <string>

namespace core {

// A failure that ends the current command. The message is shown to the user
// word for word, so it carries the platform's own wording.
class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline Error CannotCreateFile(const std::string& name) {
    return Error("Cannot create file " + name);
}
inline Error CannotOpenFile(const std::string& name) {
    return Error("Cannot open file " + name);
}
inline Error StreamReadError() {
    return Error("Stream read error");
}
inline Error StreamWriteError() {
    return Error("Stream write error");
}
inline Error OutOfMemory() {
    return Error("Out of memory");
}
inline Error InvalidIndex() {
    return Error("Invalid index");
}

}  // namespace core

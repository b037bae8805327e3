#pragma once

#include <string>

namespace core {

// An advisory lock that programs updating a file hold from reading it to
// replacing it, so that one update never silently undoes another. It locks
// the folder the file is replaced in, since the replacing rename gives the
// file a new identity that a lock on the file itself would not follow.
// Waits while another holds it. A folder that cannot be opened is not locked:
// the update goes on as it would without one.
class UpdateLock {
  public:
    explicit UpdateLock(const std::string& fileName);
    ~UpdateLock();
    UpdateLock(const UpdateLock&) = delete;
    UpdateLock& operator=(const UpdateLock&) = delete;

  private:
    int m_fd = -1;
};

}  // namespace core

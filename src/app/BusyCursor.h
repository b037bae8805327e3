#pragma once

#include <QApplication>

// The busy cursor, for as long as work that may take seconds at a million
// nodes runs. It goes around the work only, never over a dialog that waits
// for the user.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

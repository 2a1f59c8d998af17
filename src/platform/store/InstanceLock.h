// InstanceLock: the named single-instance guard. A flock() on a file named after the lock in
// $XDG_RUNTIME_DIR, else in a folder of this user's own below the temporary folder; the kernel
// drops the lock when the process ends, so a crashed instance never blocks the next one. The
// folder and the file must belong to this user and be writable by nobody else: a lock that
// another user could have made or holds is ignored, so it can never keep the show from starting.
#pragma once

#include <QString>

namespace gf {

class InstanceLock {
public:
    explicit InstanceLock(const QString& name);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process holds the lock; false when another instance holds it.
    bool Acquired() const { return acquired_; }
    // Releases the lock early (the process is about to end).
    void Close();

private:
    int fd_ = -1;
    bool acquired_ = false;
};

} // namespace gf

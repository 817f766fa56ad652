#pragma once

// The temporary names that the file operations make in the folder they
// write, and the lock by which their maker holds each of them. A name is
// held, not by a process id, but by a lock on the file for as long as its
// maker uses the name: so a maker that died (reaped or not), a process id
// used again, and a maker in another pid namespace or on another machine
// that shares the folder are all judged rightly by whoever clears the
// names that ended runs left. Makers take the lock shared, the sweep
// exclusive, and both flock(2), since the lock kinds of Linux do not see
// each other.

#include "filesystem/path_handle.hpp"

#include <string>

namespace QOB {

enum class TemporaryKind {
    // ".save-<pid>-<n>.tmp": the new bytes of a file that is replaced.
    SAVE,
    // ".link-<pid>-<n>.tmp": a new name of a result, about to replace the
    // old one.
    LINK,
};

// A fresh temporary name of the kind: short, so that it fits wherever the
// target's name fits, and unique among the processes of the machine.
std::string temporary_name (const TemporaryKind& kind);

// Whether name has the form of a temporary name of either kind.
bool is_temporary_name (const std::string& name);

// The maker's lock on an open file (one opened for reading or writing,
// not only located) that has a temporary name or is about to get one,
// held until the descriptor's last copy closes. Makers share it; it waits
// while a sweep holds the file. False (errno set) when no lock can be had.
bool hold_temporary (const int& descriptor);

// Removes name from folder when a regular file stands there that no maker
// holds, and only then: the file's lock is taken without waiting, and the
// name is removed only while it still names the locked file. True when
// removed.
bool remove_unheld_temporary (const PathHandle& folder, const std::string& name);

} // namespace QOB

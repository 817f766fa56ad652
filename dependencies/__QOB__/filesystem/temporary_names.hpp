#pragma once

// The temporary names that the file operations make in the folder they
// write, and the lock by which their maker holds each of them. A name is
// held, not by a process id, but by a lock on the file for as long as its
// maker uses the name: so a maker that died (reaped or not), a process id
// used again, and a maker in another pid namespace or on another machine
// that shares the folder are all judged rightly by whoever clears the
// names that ended runs left. Makers take the lock shared, the sweep
// exclusive, and both flock(2), since the lock kinds of Linux do not see
// each other. Neither waits for the other.

#include "filesystem/path_handle.hpp"

#include <string>
#include <string_view>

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

// Whether name has form, the text of a temporary name in which '#' stands
// for a number (one to nineteen decimal digits) and '?' for one ASCII
// letter or digit; every other character stands for itself. The same
// scanner serves the forms of every maker, this library's and others'.
bool has_temporary_form (const std::string_view& name, const std::string_view& form);

// A fresh name of form, in the notation of has_temporary_form: each '#'
// becomes the process id and each '?' a letter or digit drawn at random, so
// that a maker of another library or program (the overlay script's) makes
// its names from the one form that the sweep matches.
std::string name_of_form (const std::string_view& form);

// Whether name has the form of a temporary name of either kind.
bool is_temporary_name (const std::string& name);

// The maker's lock on an open file (one opened for reading or writing,
// not only located) that has a temporary name or is about to get one,
// held until the descriptor's last copy closes. Makers share it, and it is
// taken without waiting: false with errno EWOULDBLOCK while another holds
// the file exclusively (a sweep, for the moment of its check, or another
// program); false with another errno when no lock can be had.
bool hold_temporary (const int& descriptor);

// Removes name from folder when a regular file stands there that no maker
// holds, and only then. What stands at the name is looked at first,
// without following a link, and opened only when it is a regular file, so
// that a device, a named pipe or a folder is never opened; the name is
// kept unless the open reached that same file. The file's lock is taken
// without waiting, and the name is removed only while it still names the
// locked file. True when removed.
bool remove_unheld_temporary (const PathHandle& folder, const std::string& name);

} // namespace QOB

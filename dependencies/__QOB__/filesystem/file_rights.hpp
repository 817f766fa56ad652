#pragma once

// FileRights: who may read, write and run a file, as a file the module
// makes takes them over: the permission bits and, where the file has one,
// its access ACL (posix_acl.hpp). Where a file has an ACL, the group bits
// of its mode are the ACL's mask, not its owning group's rights, so the
// bits alone would hand that group what the named entries had. No other
// extended attribute is carried (a program's capabilities never).

#include "filesystem/file_outcome.hpp"
#include "filesystem/path_handle.hpp"

#include <string>

#include <sys/stat.h>

namespace QOB {

struct FileRights {
    // The read, write and execute bits: never a set-ID or sticky bit, since
    // the new file is its maker's.
    mode_t mMode = 0600;
    // The access ACL in the system's form; empty where the bits say all.
    std::string mAccessList;

    // The rights of the regular file held open (for reading or writing, not
    // only located) that status describes.
    static FileOutcome of_file (const int& descriptor, const struct stat& status, FileRights& out);

    // The rights of a regular file the caller may not open for reading,
    // which status describes: its ACL read through the name /proc gives the
    // handle located (needing no right on the file). Where /proc is missing
    // its ACL cannot be learnt: the file's bits then without the group's,
    // which may be a mask's.
    static FileRights of_unreadable (const PathHandle& located, const struct stat& status);

    // What the system gives a new file in folder that its maker creates with
    // mode 0666: the folder's default ACL applied, else 0666 less the umask.
    // listed is the same folder opened for reading, by which its default ACL
    // is read (not open: as if it had none).
    static FileRights of_new_file (const PathHandle& folder, const PathHandle& listed);

    // The rights of the file that replaces name in folder: those of the
    // regular file standing there, read from that file itself (opened
    // without following a link, never a device), else those of a new file
    // of the folder; a link or anything but a regular file counts as
    // nothing. Where nothing is replaced, listed is the folder opened for
    // reading, by which its default ACL was read (and it can be synced).
    static FileOutcome of_replaced (const PathHandle& folder, const std::string& name, PathHandle& listed,
                                    FileRights& out);

    // Gives the file held open for writing these rights: its ACL becomes
    // this one (a file given none keeps none, whatever it was made with).
    // Where its file system takes no ACL, it gets the bits alone, with the
    // owning group's own rights as its group bits, and the named entries
    // are lost.
    FileOutcome give_to (const int& descriptor) const;
};

} // namespace QOB

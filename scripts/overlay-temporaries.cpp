// overlay-temporaries: makes the overlay script's temporary files in a
// folder and holds them for the script until it holds them itself.
//
//   overlay-temporaries <folder> <form>...
//
// For each form (in the notation of the sweep's temporary forms: '#' the
// process id, '?' a letter or digit) one new empty file is made in the
// folder, readable and writable by its maker alone, and its name is printed
// on a line of its own, in the order of the forms. Each file is held by the
// lock of every maker of a temporary (a shared flock) from before it has
// its name: it is made without one, locked, and only then linked under its
// name, so that no sweep ever finds it unheld, and a kill at any point
// leaves either nothing or a name that a later sweep removes. Where the
// system has no unnamed files, or cannot name one here (neither a link by
// its descriptor nor /proc), the file is made under its name and locked in
// the next call, as the module's own makers do there: a sweep that takes it
// in between costs only a new name.
//
// The names go to a pipe that the script reads, and the locks are held
// until nobody reads that pipe any more: until the script has taken locks
// of its own on the files and closed it, or has ended. Then this program
// ends, and its locks with it.
//
// Exit codes: 0 the files were made and handed over; 1 they could not be
// made (the reason on standard error, no name printed, none left); 2 a
// usage error.

#include "filesystem/path_handle.hpp"
#include "filesystem/temporary_names.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using QOB::PathHandle;

// As many names as the module's own makers try for one file: a name is
// taken again only when another maker has it, or a sweep took it.
constexpr int NAME_TRIES = 100;

constexpr mode_t MAKER_ONLY = 0600;

struct HeldFile {
    PathHandle mFile;
    std::string mName;
};

// The new file is readable and writable by its maker alone, whatever the
// umask took away from that.
bool keep_to_maker (const PathHandle& file) {
    struct stat made {};
    return ::fstat (file.descriptor (), &made) == 0 &&
           ((made.st_mode & 07777) == MAKER_ONLY || ::fchmod (file.descriptor (), MAKER_ONLY) == 0);
}

// Names an unnamed file: by its descriptor (some kernels allow it only with
// a privilege), else by the name /proc gives the descriptor; errno ENOENT,
// EPERM or EACCES where neither works here.
bool link_unnamed (const PathHandle& file, const PathHandle& folder, const std::string& name) {
    if (::linkat (file.descriptor (), "", folder.descriptor (), name.c_str (), AT_EMPTY_PATH) == 0)
        return true;
    if (errno != ENOENT && errno != EPERM)
        return false;
    const std::string through_proc = "/proc/self/fd/" + std::to_string (file.descriptor ());
    return ::linkat (AT_FDCWD, through_proc.c_str (), folder.descriptor (), name.c_str (), AT_SYMLINK_FOLLOW) == 0;
}

bool cannot_name_unnamed (const int& error) {
    return error == ENOENT || error == EPERM || error == EACCES;
}

// The system has no unnamed files in this folder.
bool has_no_unnamed (const int& error) {
    return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

bool still_named (const PathHandle& folder, const std::string& name, const PathHandle& file) {
    struct stat opened {};
    struct stat named {};
    return ::fstat (file.descriptor (), &opened) == 0 &&
           ::fstatat (folder.descriptor (), name.c_str (), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           QOB::identity_of (opened) == QOB::identity_of (named);
}

// An unnamed file, locked, then linked under name. Nobody else knows the
// file before it is named, so its lock is had at once.
bool make_unnamed (const PathHandle& folder, const std::string& name, PathHandle& made) {
    PathHandle file (::openat (folder.descriptor (), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, MAKER_ONLY));
    if (!file.is_open () || !keep_to_maker (file) || !QOB::hold_temporary (file.descriptor ()) ||
        !link_unnamed (file, folder, name))
        return false;
    made = std::move (file);
    return true;
}

// A file made under name at once, then locked; errno EAGAIN when a sweep
// took the name before the lock was held, or another program holds it.
bool make_named (const PathHandle& folder, const std::string& name, PathHandle& made) {
    PathHandle file (
        ::openat (folder.descriptor (), name.c_str (), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, MAKER_ONLY));
    if (!file.is_open ())
        return false;
    if (!keep_to_maker (file)) {
        const int error = errno;
        ::unlinkat (folder.descriptor (), name.c_str (), 0);
        errno = error;
        return false;
    }
    const bool held = QOB::hold_temporary (file.descriptor ());
    if (held && still_named (folder, name, file)) {
        made = std::move (file);
        return true;
    }
    // The name is left to whoever has it: a sweep removes it.
    if (held || errno == EWOULDBLOCK) {
        errno = EAGAIN;
        return false;
    }
    const int error = errno;
    ::unlinkat (folder.descriptor (), name.c_str (), 0);
    errno = error;
    return false;
}

// A new file of form in folder, held from before it has its name where the
// system allows it (unnamed_possible is cleared where it does not).
bool make_held (const PathHandle& folder, const std::string& form, bool& unnamed_possible, HeldFile& held) {
    for (int i = 0; i < NAME_TRIES; i++) {
        held.mName = QOB::name_of_form (form);
        if (unnamed_possible) {
            if (make_unnamed (folder, held.mName, held.mFile))
                return true;
            if (errno == EEXIST)
                continue;
            if (!has_no_unnamed (errno) && !cannot_name_unnamed (errno))
                return false;
            unnamed_possible = false;
        }
        if (make_named (folder, held.mName, held.mFile))
            return true;
        if (errno != EEXIST && errno != EAGAIN)
            return false;
    }
    errno = EEXIST;
    return false;
}

bool write_all (const int& descriptor, const std::string& text) {
    for (std::size_t done = 0; done < text.size ();) {
        const ssize_t count = ::write (descriptor, text.data () + done, text.size () - done);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            return false;
        done += std::size_t (count);
    }
    return true;
}

// Until the reader of standard output is gone: poll reports an error on
// the write end of a pipe that nobody reads. What is no pipe has no reader
// to wait for.
void wait_until_unread () {
    struct stat output {};
    if (::fstat (STDOUT_FILENO, &output) != 0 || !S_ISFIFO (output.st_mode))
        return;
    struct pollfd watched {
        STDOUT_FILENO, 0, 0
    };
    while (::poll (&watched, 1, -1) < 0 && errno == EINTR) {
    }
}

void remove_names (const PathHandle& folder, const std::vector<HeldFile>& held) {
    for (const HeldFile& file : held)
        ::unlinkat (folder.descriptor (), file.mName.c_str (), 0);
}

int refuse (const char* const& folder, const int& error) {
    std::fprintf (stderr, "overlay-temporaries: no temporary made in %s : %s\n", folder, std::strerror (error));
    return 1;
}

} // namespace

int main (int argc, char** argv) {
    if (argc < 3) {
        std::fputs ("usage: overlay-temporaries <folder> <form>...\n", stderr);
        return 2;
    }
    const char* const folder_path = argv[1];
    const PathHandle folder (::open (folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.is_open ())
        return refuse (folder_path, errno);
    std::vector<HeldFile> held;
    bool unnamed_possible = true;
    std::string names;
    for (int i = 2; i < argc; i++) {
        HeldFile file;
        if (!make_held (folder, argv[i], unnamed_possible, file)) {
            const int error = errno;
            remove_names (folder, held);
            return refuse (folder_path, error);
        }
        names += file.mName + "\n";
        held.push_back (std::move (file));
    }
    if (!write_all (STDOUT_FILENO, names)) {
        const int error = errno;
        remove_names (folder, held);
        return refuse (folder_path, error);
    }
    wait_until_unread ();
    return 0;
}

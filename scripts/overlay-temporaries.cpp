// overlay-temporaries: makes the overlay script's temporary files in a
// folder and holds them for the script until it holds them itself; and,
// once they are filled, gives each the rights of the output it replaces.
//
//   overlay-temporaries <folder> <form>...
//   overlay-temporaries --rights <folder> (<output name> <temporary name>)...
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
// With --rights, each temporary (a name in the folder) gets the rights that
// the module's own saves give the file they write: those of the regular
// file at the output's name in the folder, its read, write and execute bits
// (never a set-ID or sticky bit) and its access ACL, read from that file
// opened without following a link; where nothing stands there, or a link
// or anything but a regular file, what the system gives a new file in the
// folder (its default ACL, else 0666 less the umask). They are given by
// descriptor and only now, so that each temporary stays its maker's alone
// until it is filled, right before the script renames it over its output.
//
// Exit codes: 0 the files were made and handed over, or given their
// rights; 1 they could not be (the reason on standard error; no name
// printed, none left); 2 a usage error.

#include "filesystem/file_rights.hpp"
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

// A name of one entry of the folder, which leads nowhere else.
bool is_entry_name (const std::string& name) {
    return !name.empty () && name != "." && name != ".." && name.find ('/') == std::string::npos;
}

// A failure with the rights, of what is at name in folder: 1.
int refuse_rights (const char* const& what, const char* const& folder, const std::string& name,
                   const std::string& reason) {
    std::fprintf (stderr, "overlay-temporaries: %s %s/%s : %s\n", what, folder, name.c_str (), reason.c_str ());
    return 1;
}

// Gives the temporary at temporary_name in folder the rights of what
// stands at output_name there; 0, else 1 with the reason on standard error.
int give_rights (const char* const& folder_path, const PathHandle& folder, const std::string& output_name,
                 const std::string& temporary_name) {
    constexpr const char* NOT_GIVEN = "no rights given to";
    PathHandle listed;
    QOB::FileRights rights;
    if (const QOB::FileOutcome learnt = QOB::FileRights::of_replaced (folder, output_name, listed, rights);
        !learnt.done ())
        return refuse_rights ("cannot read the rights of", folder_path, output_name, std::strerror (learnt.mError));
    // Never a device or a pipe, which an open could wait on or set off.
    const PathHandle temporary (::openat (folder.descriptor (), temporary_name.c_str (),
                                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat status {};
    if (!temporary.is_open () || ::fstat (temporary.descriptor (), &status) != 0)
        return refuse_rights (NOT_GIVEN, folder_path, temporary_name, std::strerror (errno));
    if (!S_ISREG (status.st_mode))
        return refuse_rights (NOT_GIVEN, folder_path, temporary_name, "not a regular file");
    if (const QOB::FileOutcome given = rights.give_to (temporary.descriptor ()); !given.done ())
        return refuse_rights (NOT_GIVEN, folder_path, temporary_name, std::strerror (given.mError));
    return 0;
}

int give_all_rights (const int& argc, char** const& argv) {
    if (argc < 5 || (argc - 3) % 2 != 0) {
        std::fputs ("usage: overlay-temporaries --rights <folder> <output name> <temporary name>...\n", stderr);
        return 2;
    }
    for (int i = 3; i < argc; i++) {
        if (!is_entry_name (argv[i])) {
            std::fprintf (stderr, "overlay-temporaries: %s is no name of a file in the folder\n", argv[i]);
            return 2;
        }
    }
    const char* const folder_path = argv[2];
    const PathHandle folder (::open (folder_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder.is_open ()) {
        std::fprintf (stderr, "overlay-temporaries: no rights given in %s : %s\n", folder_path, std::strerror (errno));
        return 1;
    }
    for (int i = 3; i < argc; i += 2) {
        if (const int failed = give_rights (folder_path, folder, argv[i], argv[i + 1]); failed != 0)
            return failed;
    }
    return 0;
}

int make_temporaries (const int& argc, char** const& argv) {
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

} // namespace

int main (int argc, char** argv) {
    if (argc > 1 && std::string (argv[1]) == "--rights")
        return give_all_rights (argc, argv);
    return make_temporaries (argc, argv);
}

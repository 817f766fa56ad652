#include "filesystem/path_handle.hpp"

#include <cerrno>
#include <deque>

#include <dirent.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace QOB {

namespace {

// As many links as the system itself follows in one path.
constexpr int LINK_LIMIT = 40;

int open_flags (const BeneathOpen& open) {
    return open == BeneathOpen::READ ? O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC : O_PATH | O_CLOEXEC;
}

BeneathResolution found (PathHandle&& entry) {
    BeneathResolution ret = BeneathResolution::of (BeneathResolution::Outcome::FOUND);
    ret.mEntry = std::move (entry);
    return ret;
}

// The text a link holds; false (errno set) when it cannot be read.
bool link_text (const PathHandle& link, std::string& out) {
    struct stat r1x {};
    if (::fstat (link.descriptor (), &r1x) != 0)
        return false;
    // A link's size may be reported as 0 (some file systems), so the room
    // grows until the text fits.
    std::size_t r2x = r1x.st_size > 0 ? std::size_t (r1x.st_size) + 1 : 256;
    for (;;) {
        out.resize (r2x);
        const ssize_t r3x = ::readlinkat (link.descriptor (), "", out.data (), r2x);
        if (r3x < 0)
            return false;
        if (std::size_t (r3x) < r2x) {
            out.resize (std::size_t (r3x));
            return true;
        }
        r2x *= 2;
    }
}

// The text without its leading separators: beneath a folder, a path is
// always relative to it.
std::string without_leading_separators (const std::string& relative) {
    const std::size_t r1x = relative.find_first_not_of ('/');
    return r1x == std::string::npos ? std::string () : relative.substr (r1x);
}

bool same_entry (const struct stat& first, const struct stat& second) {
    return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// The name under which parent holds the folder whose identity is child.
std::optional<std::string> name_in (const PathHandle& parent, const struct stat& child) {
    const int listing = ::openat (parent.descriptor (), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const entries = listing < 0 ? nullptr : ::fdopendir (listing);
    if (entries == nullptr) {
        if (listing >= 0)
            ::close (listing);
        return std::nullopt;
    }
    std::optional<std::string> ret;
    while (const dirent* const entry = ::readdir (entries)) {
        const std::string name = entry->d_name;
        struct stat found {};
        if (name != "." && name != ".." &&
            ::fstatat (parent.descriptor (), name.c_str (), &found, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISDIR (found.st_mode) && same_entry (found, child)) {
            ret = name;
            break;
        }
    }
    ::closedir (entries);
    return ret;
}

// The last component of a walk, opened as asked without following a link:
// a link there is returned as it is (no handle to read, the link itself
// located), so that the walk follows it itself. A special file that cannot
// be opened for reading (a socket) is located instead, for the reader to
// refuse as no regular file.
PathHandle open_last (const PathHandle& folder, const std::string& name, const BeneathOpen& open) {
    if (open == BeneathOpen::LOCATE)
        return folder.open_at (name, false);
    PathHandle ret (::openat (folder.descriptor (), name.c_str (), open_flags (open) | O_NOFOLLOW));
    if (ret.exist () || errno == ENOENT)
        return ret;
    const int r1x = errno;
    PathHandle r2x = folder.open_at (name, false);
    struct stat r3x {};
    if (r2x.exist () && ::fstat (r2x.descriptor (), &r3x) == 0 && (r1x == ELOOP || !S_ISREG (r3x.st_mode)))
        return r2x;
    errno = r1x;
    return PathHandle ();
}

} // namespace

BeneathResolution BeneathResolution::of (const Outcome& kind, const int& error) {
    BeneathResolution ret;
    ret.mOutcome = kind;
    ret.mError = error;
    return ret;
}

PathHandle::PathHandle (PathHandle&& that) noexcept : mDescriptor (that.mDescriptor) {
    that.mDescriptor = -1;
}

PathHandle& PathHandle::operator= (PathHandle&& that) noexcept {
    if (this != &that) {
        if (mDescriptor >= 0)
            ::close (mDescriptor);
        mDescriptor = that.mDescriptor;
        that.mDescriptor = -1;
    }
    return *this;
}

PathHandle::~PathHandle () noexcept {
    if (mDescriptor >= 0)
        ::close (mDescriptor);
}

PathHandle PathHandle::open (const std::string& path) {
    return PathHandle (::open (path.c_str (), O_PATH | O_CLOEXEC));
}

PathHandle PathHandle::open_at (const std::string& name, const bool& follow_link) const {
    return PathHandle (::openat (mDescriptor, name.c_str (), O_PATH | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW)));
}

PathHandle PathHandle::copy () const {
    return PathHandle (::fcntl (mDescriptor, F_DUPFD_CLOEXEC, 0));
}

std::vector<std::string> relative_components (const std::string& relative) {
    std::vector<std::string> ret;
    std::size_t r1x = 0;
    while (r1x <= relative.size ()) {
        std::size_t r2x = relative.find ('/', r1x);
        if (r2x == std::string::npos)
            r2x = relative.size ();
        const std::string r3x = relative.substr (r1x, r2x - r1x);
        if (!r3x.empty () && r3x != ".")
            ret.push_back (r3x);
        r1x = r2x + 1;
    }
    return ret;
}

BeneathResolution resolve_beneath (const PathHandle& root, const std::string& relative, const BeneathOpen& open) {
    const std::string r1x = without_leading_separators (relative);
    struct open_how rax {};
    rax.flags = std::uint64_t (open_flags (open));
    rax.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    for (int i = 0; i < 16; i++) {
        const long r2x =
            ::syscall (SYS_openat2, root.descriptor (), r1x.empty () ? "." : r1x.c_str (), &rax, sizeof (rax));
        if (r2x >= 0)
            return found (PathHandle (int (r2x)));
        // A rename elsewhere during the resolution of a ".." asks for
        // another try.
        if (errno != EAGAIN && errno != EINTR)
            break;
    }
    if (errno == EXDEV)
        return BeneathResolution::of (BeneathResolution::Outcome::OUTSIDE);
    // Where the system refuses the call for this path (an older kernel, a
    // filter that forbids it), the walk answers for this path alone; it also
    // tells what is missing, or where a dangling link points.
    return walk_beneath (root, relative, open);
}

BeneathResolution walk_beneath (const PathHandle& root, const std::string& relative, const BeneathOpen& open) {
    using Outcome = BeneathResolution::Outcome;
    const std::vector<std::string> r1x = relative_components (relative);
    std::deque<std::string> rax (r1x.begin (), r1x.end ());
    // The folders entered below root, the deepest last.
    std::vector<PathHandle> rbx;
    int r2x = 0;
    while (!rax.empty ()) {
        const std::string r3x = rax.front ();
        rax.pop_front ();
        if (r3x == "..") {
            if (rbx.empty ())
                return BeneathResolution::of (Outcome::OUTSIDE);
            rbx.pop_back ();
            continue;
        }
        const PathHandle& r4x = rbx.empty () ? root : rbx.back ();
        PathHandle r5x = rax.empty () ? open_last (r4x, r3x, open) : r4x.open_at (r3x, false);
        if (!r5x.exist ()) {
            if (errno != ENOENT)
                return BeneathResolution::of (Outcome::FAILED, errno);
            BeneathResolution ret = BeneathResolution::of (Outcome::MISSING);
            ret.mEntry = r4x.copy ();
            ret.mMissing.push_back (r3x);
            ret.mMissing.insert (ret.mMissing.end (), rax.begin (), rax.end ());
            return ret;
        }
        struct stat r6x {};
        if (::fstat (r5x.descriptor (), &r6x) != 0)
            return BeneathResolution::of (Outcome::FAILED, errno);
        if (S_ISLNK (r6x.st_mode)) {
            std::string r7x;
            if (++r2x > LINK_LIMIT)
                return BeneathResolution::of (Outcome::FAILED, ELOOP);
            if (!link_text (r5x, r7x))
                return BeneathResolution::of (Outcome::FAILED, errno);
            // Its meaning would depend on where the folder lies.
            if (r7x.empty () || r7x.front () == '/')
                return BeneathResolution::of (r7x.empty () ? Outcome::FAILED : Outcome::OUTSIDE, ENOENT);
            const std::vector<std::string> r8x = relative_components (r7x);
            rax.insert (rax.begin (), r8x.begin (), r8x.end ());
            continue;
        }
        if (!rax.empty ()) {
            if (!S_ISDIR (r6x.st_mode))
                return BeneathResolution::of (Outcome::FAILED, ENOTDIR);
            rbx.push_back (std::move (r5x));
            continue;
        }
        BeneathResolution ret = found (std::move (r5x));
        ret.mFolder = r4x.copy ();
        ret.mName = r3x;
        return ret;
    }
    // The path names a folder already entered (or root itself): opened
    // again as asked.
    const PathHandle& r9x = rbx.empty () ? root : rbx.back ();
    if (open == BeneathOpen::LOCATE)
        return found (r9x.copy ());
    PathHandle r10x (::openat (r9x.descriptor (), ".", open_flags (open)));
    if (!r10x.exist ())
        return BeneathResolution::of (Outcome::FAILED, errno);
    return found (std::move (r10x));
}

std::optional<std::vector<std::string>> components_below (const PathHandle& root, const PathHandle& folder) {
    struct stat root_identity {};
    if (::fstat (root.descriptor (), &root_identity) != 0)
        return std::nullopt;
    // The levels from folder up to root, folder first, each with its identity.
    std::vector<PathHandle> levels;
    std::vector<struct stat> identities;
    levels.push_back (folder.copy ());
    for (;;) {
        struct stat identity {};
        if (!levels.back ().exist () || ::fstat (levels.back ().descriptor (), &identity) != 0)
            return std::nullopt;
        identities.push_back (identity);
        if (same_entry (identity, root_identity))
            break;
        // The top of the file system is its own parent.
        if (levels.size () > 1 && same_entry (identity, identities[identities.size () - 2]))
            return std::nullopt;
        levels.push_back (PathHandle (::openat (levels.back ().descriptor (), "..", O_PATH | O_DIRECTORY | O_CLOEXEC)));
    }
    std::vector<std::string> ret;
    for (std::size_t i = levels.size () - 1; i > 0; i--) {
        const std::optional<std::string> name = name_in (levels[i], identities[i - 1]);
        if (!name)
            return std::nullopt;
        ret.push_back (*name);
    }
    return ret;
}

} // namespace QOB

#include "filesystem/path_handle.hpp"

#include <atomic>
#include <cerrno>
#include <deque>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace QOB {

namespace {

// As many links as the system itself follows in one path.
constexpr int LINK_LIMIT = 40;

BeneathResolution outcome (const BeneathResolution::Outcome& kind, const int& error = 0) {
    BeneathResolution ret;
    ret.mOutcome = kind;
    ret.mError = error;
    return ret;
}

BeneathResolution found (PathHandle&& entry) {
    BeneathResolution ret = outcome (BeneathResolution::Outcome::FOUND);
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

// The same handle once more, for a result that outlives the walk's own.
PathHandle copy_of (const PathHandle& entry) {
    return PathHandle (::fcntl (entry.descriptor (), F_DUPFD_CLOEXEC, 0));
}

// The text without its leading separators: beneath a folder, a path is
// always relative to it.
std::string without_leading_separators (const std::string& relative) {
    const std::size_t r1x = relative.find_first_not_of ('/');
    return r1x == std::string::npos ? std::string () : relative.substr (r1x);
}

} // namespace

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

std::string PathHandle::self_path () const {
    return "/proc/self/fd/" + std::to_string (mDescriptor);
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

BeneathResolution resolve_beneath (const PathHandle& root, const std::string& relative) {
    // Once the system has refused the call (an older kernel, or a filter
    // that forbids it), every later resolution walks.
    static std::atomic<bool> mWalkOnly{false};
    if (!mWalkOnly.load (std::memory_order_relaxed)) {
        const std::string r1x = without_leading_separators (relative);
        struct open_how rax {};
        rax.flags = O_PATH | O_CLOEXEC;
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
            return outcome (BeneathResolution::Outcome::OUTSIDE);
        if (errno == ENOSYS || errno == EPERM)
            mWalkOnly.store (true, std::memory_order_relaxed);
        // The walk tells what is missing, or where a dangling link points.
    }
    return walk_beneath (root, relative);
}

BeneathResolution walk_beneath (const PathHandle& root, const std::string& relative) {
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
                return outcome (Outcome::OUTSIDE);
            rbx.pop_back ();
            continue;
        }
        const PathHandle& r4x = rbx.empty () ? root : rbx.back ();
        PathHandle r5x = r4x.open_at (r3x, false);
        if (!r5x.exist ()) {
            if (errno != ENOENT)
                return outcome (Outcome::FAILED, errno);
            BeneathResolution ret = outcome (Outcome::MISSING);
            ret.mEntry = copy_of (r4x);
            ret.mMissing.push_back (r3x);
            ret.mMissing.insert (ret.mMissing.end (), rax.begin (), rax.end ());
            return ret;
        }
        struct stat r6x {};
        if (::fstat (r5x.descriptor (), &r6x) != 0)
            return outcome (Outcome::FAILED, errno);
        if (S_ISLNK (r6x.st_mode)) {
            std::string r7x;
            if (++r2x > LINK_LIMIT)
                return outcome (Outcome::FAILED, ELOOP);
            if (!link_text (r5x, r7x))
                return outcome (Outcome::FAILED, errno);
            // Its meaning would depend on where the folder lies.
            if (r7x.empty () || r7x.front () == '/')
                return outcome (r7x.empty () ? Outcome::FAILED : Outcome::OUTSIDE, ENOENT);
            const std::vector<std::string> r8x = relative_components (r7x);
            rax.insert (rax.begin (), r8x.begin (), r8x.end ());
            continue;
        }
        if (S_ISDIR (r6x.st_mode)) {
            rbx.push_back (std::move (r5x));
            continue;
        }
        if (!rax.empty ())
            return outcome (Outcome::FAILED, ENOTDIR);
        return found (std::move (r5x));
    }
    return found (copy_of (rbx.empty () ? root : rbx.back ()));
}

} // namespace QOB

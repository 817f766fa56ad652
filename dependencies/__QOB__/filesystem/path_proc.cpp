#include "filesystem/file_descriptor.hpp"
#include "filesystem/file_system_proc.hpp"

#include <cerrno>
#include <string>

#include <sys/auxv.h>
#include <unistd.h>

namespace QOB {

namespace {

bool is_separator (const char& item) {
    return item == '\\' || item == '/';
}

bool starts_with_separator (const String<char>& path) {
    return !path.empty () && is_separator (path.get (0));
}

bool same_text (const String<char>& text, const Plain<char>& that) {
    if (text.length () != that.size ())
        return false;
    for (int64 i = 0; i < that.size (); i++)
        if (text.get (i) != that[i])
            return false;
    return true;
}

// The position of the last separator of the text, or VAR_NONE.
int64 last_separator (const String<char>& path) {
    const Buffer<char, ARGC<-4>> r1x = path.raw ();
    for (int64 i = r1x.size () - 1; i >= 0; i--)
        if (is_separator (r1x.get (i)))
            return i;
    return VAR_NONE;
}

// A platform call that fills a buffer of a given size and tells how much it
// needed, retried with twice the room until the text fits.
template <class FILL>
std::string grown_text (FILL&& fill) {
    std::string ret (256, '\0');
    while (true) {
        const int64 r1x = fill (ret.data (), ret.size ());
        if (r1x >= 0 && std::size_t (r1x) < ret.size ()) {
            ret.resize (std::size_t (r1x));
            return ret;
        }
        dynamic_assert (r1x >= 0 || errno == ERANGE);
        ret.assign (ret.size () * 2, '\0');
    }
}

// The folder text and exactly one "/" after it; the root stays "/".
String<char> folder_with_separator (const std::string& folder) {
    std::string r1x = folder;
    if (r1x.empty () || r1x.back () != '/')
        r1x += '/';
    return Private::path_string (r1x.data (), int64 (r1x.size ()));
}

// The name the process was started with, where /proc is not mounted (a
// chroot, a minimal container): made absolute against the current
// directory, which nothing has changed before the first use.
std::string started_name () {
    const char* const r1x = reinterpret_cast<const char*> (::getauxval (AT_EXECFN));
    dynamic_assert (r1x != nullptr);
    const std::string ret = r1x;
    if (!ret.empty () && ret.front () == '/')
        return ret;
    return text_of (FileSystemProc::current_directory ()) + ret;
}

} // namespace

Deque<String<char>> FileSystemProc::decouple_path_name (const String<char>& path) {
    Deque<String<char>> ret;
    if (path.empty ())
        return ret;
    TextReader<char> rax (path.raw ());
    rax.attribute ().modify_space ('\\', 0);
    rax.attribute ().modify_space ('/', 0);
    ret.add (String<char> ());
    char rbx = 0;
    // Exactly one leading separator is taken; a second one stays and fails.
    auto rcx = rax;
    rcx.read (rbx);
    if (is_separator (rbx))
        rax.read (rbx);
    while (true) {
        String<char>& r1x = ret.get (ret.tail ());
        rax.read (r1x);
        if (r1x.empty ())
            break;
        ret.add (String<char> ());
        rax.read (rbx);
        if (rbx == 0)
            break;
    }
    ret.pop ();
    rax.read (EOS);
    return ret;
}

Deque<int64> FileSystemProc::resolve_path_parts (const Deque<String<char>>& list) {
    Deque<int64> ret;
    for (int64 i = 0; i < list.length (); i++) {
        const String<char>& r1x = list.get (list.find_pos (i));
        if (same_text (r1x, "."))
            continue;
        if (same_text (r1x, "..")) {
            const bool r2x = ret.empty () || same_text (list.get (list.find_pos (ret.get (ret.tail ()))), "..");
            if (!r2x) {
                ret.pop ();
                continue;
            }
        }
        ret.add (i);
    }
    return ret;
}

String<char> FileSystemProc::absolute_path (const String<char>& path) {
    Deque<String<char>> r1x = decouple_path_name (path);
    std::string ret;
    if (starts_with_separator (path)) {
        ret.push_back ('/');
    } else if (r1x.length () > 0) {
        const String<char>& r2x = r1x.get (r1x.head ());
        if (same_text (r2x, ".") || same_text (r2x, "..")) {
            const String<char> r3x = current_directory ();
            Deque<String<char>> r4x = decouple_path_name (r3x);
            r4x.appand (r1x);
            r1x = std::move (r4x);
            if (starts_with_separator (r3x))
                ret.push_back ('/');
        }
    }
    const Deque<int64> r5x = resolve_path_parts (r1x);
    for (int64 i = 0; i < r5x.length (); i++) {
        if (i > 0)
            ret += '/';
        const String<char>& r6x = r1x.get (r1x.find_pos (r5x.get (r5x.find_pos (i))));
        ret.append (&r6x.get (0), std::size_t (r6x.length ()));
    }
    if (!ret.empty () && !is_separator (ret.back ()))
        ret += '/';
    return Private::path_string (ret.data (), int64 (ret.size ()));
}

String<char> FileSystemProc::file_name (const String<char>& path) {
    const int64 r1x = path.raw ().size ();
    const int64 ix = last_separator (path) + 1;
    return Private::path_string (&path.get (0) + ix, r1x - ix);
}

String<char> FileSystemProc::parent_path (const String<char>& path) {
    path.raw ();
    const int64 ix = last_separator (path);
    return Private::path_string (&path.get (0), ix > 0 ? ix : 0);
}

// A current directory that cannot be read (it was removed) fails instead of
// reading as the root.
String<char> FileSystemProc::current_directory () {
    const std::string r1x = grown_text ([] (char* const& data, const std::size_t& size) -> int64 {
        if (::getcwd (data, size) == nullptr)
            return -1;
        return int64 (std::char_traits<char>::length (data));
    });
    return folder_with_separator (r1x);
}

const String<char>& module_file_name () {
    static const String<char> mInstance = [] () {
        bool r5x = false;
        std::string r1x = grown_text ([&r5x] (char* const& data, const std::size_t& size) -> int64 {
            const auto r2x = ::readlink ("/proc/self/exe", data, size);
            if (r2x < 0 && errno == ENOENT) {
                r5x = true;
                return 0;
            }
            if (r2x < 0)
                return -1;
            // A full buffer may have cut the name: ask again with more room.
            if (std::size_t (r2x) >= size) {
                errno = ERANGE;
                return -1;
            }
            return int64 (r2x);
        });
        if (r5x)
            r1x = started_name ();
        const String<char> r3x = Private::path_string (r1x.data (), int64 (r1x.size ()));
        const String<char> r4x = FileSystemProc::parent_path (r3x);
        return folder_with_separator (text_of (r4x));
    }();
    return mInstance;
}

} // namespace QOB

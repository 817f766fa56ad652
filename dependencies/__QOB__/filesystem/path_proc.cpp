#include "filesystem/file_descriptor.hpp"
#include "filesystem/file_system_proc.hpp"
#include "filesystem/file_outcome.hpp"
#include "qob_debugger.hpp"
#include "started_executable.hpp"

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
    const Buffer<char, ARGC<-4>> characters = path.raw ();
    for (int64 i = characters.size () - 1; i >= 0; i--)
        if (is_separator (characters.get (i)))
            return i;
    return VAR_NONE;
}

// A platform call that fills a buffer of a given size and tells how much it
// needed, retried with twice the room until the text fits.
template <class FILL>
std::string grown_text (FILL&& fill) {
    std::string ret (256, '\0');
    while (true) {
        const int64 length = fill (ret.data (), ret.size ());
        if (length >= 0 && std::size_t (length) < ret.size ()) {
            ret.resize (std::size_t (length));
            return ret;
        }
        dynamic_assert (length >= 0 || errno == ERANGE);
        ret.assign (ret.size () * 2, '\0');
    }
}

// The folder text and exactly one "/" after it; the root stays "/".
String<char> folder_with_separator (const std::string& folder) {
    std::string with_separator = folder;
    if (with_separator.empty () || with_separator.back () != '/')
        with_separator += '/';
    return Private::path_string (with_separator.data (), int64 (with_separator.size ()));
}

// The executable where /proc is not mounted (a chroot, a minimal
// container): the name the process was started by, resolved with every
// link followed, as /proc names it, so that a host started through a link
// finds its folder beside the executable, not beside the link. The host
// runtime resolved it when the program started, so a relative name means
// the current directory of that moment, whatever the program has changed
// it to since. A name that led to no file (an executable started from a
// descriptor, or removed before the start) fails, naming it.
std::string started_executable () {
    const char* const started = reinterpret_cast<const char*> (::getauxval (AT_EXECFN));
    dynamic_assert (started != nullptr);
    int error = 0;
    const char* const resolved = native_started_executable (&error);
    const bool executable_found = resolved != nullptr;
    if (!executable_found)
        console_error ("executable not found : ", String<char> (started), " : ", reason_of (error));
    dynamic_assert (executable_found);
    return resolved;
}

} // namespace

Deque<String<char>> FileSystemProc::decouple_path_name (const String<char>& path) {
    Deque<String<char>> ret;
    if (path.empty ())
        return ret;
    TextReader<char> reader (path.raw ());
    reader.attribute ().modify_space ('\\', 0);
    reader.attribute ().modify_space ('/', 0);
    ret.add (String<char> ());
    char separator = 0;
    // Exactly one leading separator is taken; a second one stays and fails.
    auto look_ahead = reader;
    look_ahead.read (separator);
    if (is_separator (separator))
        reader.read (separator);
    while (true) {
        String<char>& component = ret.get (ret.tail ());
        reader.read (component);
        if (component.empty ())
            break;
        ret.add (String<char> ());
        reader.read (separator);
        if (separator == 0)
            break;
    }
    ret.pop ();
    reader.read (EOS);
    return ret;
}

Deque<int64> FileSystemProc::resolve_path_parts (const Deque<String<char>>& list) {
    Deque<int64> ret;
    for (int64 i = 0; i < list.length (); i++) {
        const String<char>& part = list.get (list.find_pos (i));
        if (same_text (part, "."))
            continue;
        if (same_text (part, "..")) {
            const bool nothing_to_cancel =
                ret.empty () || same_text (list.get (list.find_pos (ret.get (ret.tail ()))), "..");
            if (!nothing_to_cancel) {
                ret.pop ();
                continue;
            }
        }
        ret.add (i);
    }
    return ret;
}

String<char> FileSystemProc::absolute_path (const String<char>& path) {
    Deque<String<char>> parts = decouple_path_name (path);
    std::string ret;
    if (starts_with_separator (path)) {
        ret.push_back ('/');
    } else if (parts.length () > 0) {
        const String<char>& first = parts.get (parts.head ());
        if (same_text (first, ".") || same_text (first, "..")) {
            const String<char> current = current_directory ();
            Deque<String<char>> current_parts = decouple_path_name (current);
            current_parts.appand (parts);
            parts = std::move (current_parts);
            if (starts_with_separator (current))
                ret.push_back ('/');
        }
    }
    const Deque<int64> kept = resolve_path_parts (parts);
    for (int64 i = 0; i < kept.length (); i++) {
        if (i > 0)
            ret += '/';
        const String<char>& part = parts.get (parts.find_pos (kept.get (kept.find_pos (i))));
        ret.append (&part.get (0), std::size_t (part.length ()));
    }
    if (!ret.empty () && !is_separator (ret.back ()))
        ret += '/';
    return Private::path_string (ret.data (), int64 (ret.size ()));
}

String<char> FileSystemProc::file_name (const String<char>& path) {
    const int64 length = path.raw ().size ();
    const int64 name_start = last_separator (path) + 1;
    return Private::path_string (&path.get (0) + name_start, length - name_start);
}

String<char> FileSystemProc::parent_path (const String<char>& path) {
    path.raw ();
    const int64 separator_at = last_separator (path);
    return Private::path_string (&path.get (0), separator_at > 0 ? separator_at : 0);
}

// A current directory that cannot be read (it was removed) holds nothing a
// step looks for there: it is named with the system's reason and fails,
// instead of reading as the root.
String<char> FileSystemProc::current_directory () {
    int error = 0;
    const std::string folder = grown_text ([&error] (char* const& data, const std::size_t& size) -> int64 {
        if (::getcwd (data, size) != nullptr)
            return int64 (std::char_traits<char>::length (data));
        if (errno == ERANGE)
            return -1;
        error = errno;
        return 0;
    });
    const bool current_directory_found = error == 0;
    if (!current_directory_found) {
        console_blank_print ();
        console_error ("current directory not found : ", reason_of (error));
    }
    dynamic_assert (current_directory_found);
    return folder_with_separator (folder);
}

const String<char>& module_file_name () {
    static const String<char> executable_folder = [] () {
        bool without_proc = false;
        std::string executable = grown_text ([&without_proc] (char* const& data, const std::size_t& size) -> int64 {
            const auto length = ::readlink ("/proc/self/exe", data, size);
            if (length < 0 && errno == ENOENT) {
                without_proc = true;
                return 0;
            }
            if (length < 0)
                return -1;
            // A full buffer may have cut the name: ask again with more room.
            if (std::size_t (length) >= size) {
                errno = ERANGE;
                return -1;
            }
            return int64 (length);
        });
        if (without_proc)
            executable = started_executable ();
        const String<char> executable_path = Private::path_string (executable.data (), int64 (executable.size ()));
        const String<char> folder = FileSystemProc::parent_path (executable_path);
        return folder_with_separator (text_of (folder));
    }();
    return executable_folder;
}

} // namespace QOB

#pragma once

// Helpers of the fuzz programs. Each program reads outside bytes through one
// entry point; a QOB::Exception is the expected answer to bad input, anything
// else (another exception, a sanitizer report, a hang, a huge allocation)
// ends the run as a finding.

#include "qob_filesystem.hpp"
#include "qob_serialization.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace fuzz_support {

using QOB::int64;
using QOB::uint8;

// A view of every input byte, zero bytes included.
inline QOB::Buffer<uint8, QOB::ARGC<-4>> view_of (const std::string_view& bytes) {
    return QOB::Buffer<uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (bytes.data ()), int64 (bytes.size ()));
}

// The bytes as the text of a String, which ends at the first zero byte.
template <class T>
QOB::String<T> string_of (const std::string_view& bytes) {
    QOB::String<T> ret (int64 (bytes.size ()));
    for (std::size_t i = 0; i < bytes.size (); i++)
        ret.get (int64 (i)) = T (bytes[i]);
    return ret;
}

template <class T>
std::string text_of (const QOB::String<T>& value) {
    std::string ret;
    const int64 length = value.length ();
    for (int64 i = 0; i < length; i++)
        ret += char (value.get (i));
    return ret;
}

// Runs f; a library failure is an accepted answer and is dropped.
template <class F>
bool runs_or_fails (F&& f) {
    try {
        f ();
        return true;
    } catch (const QOB::Exception&) {
        return false;
    }
}

// A finding that no sanitizer sees: the program stops with the reason, and
// libFuzzer keeps the input.
[[noreturn]] inline void finding (const std::string& what) {
    std::fprintf (stderr, "fuzz finding: %s\n", what.c_str ());
    std::fflush (stderr);
    std::abort ();
}

inline void check (const bool& condition, const std::string& what) {
    if (!condition)
        finding (what);
}

// The console writes its lines straight to descriptor 1; they would only slow
// the run down. libFuzzer and the sanitizers report on descriptor 2.
inline void silence_console () {
    const int null_fd = ::open ("/dev/null", O_WRONLY);
    if (null_fd >= 0) {
        ::dup2 (null_fd, 1);
        ::close (null_fd);
    }
}

// A folder of this process for the files that a program writes from its
// input, removed at exit; it ends with "/". The text is never freed, so the
// exit handler can still read it.
inline const std::string& scratch_folder () {
    static const std::string* const ret = [] () {
        std::string folder = (std::filesystem::temp_directory_path () / "zorv-fuzz-XXXXXX").string ();
        if (::mkdtemp (folder.data ()) == nullptr)
            finding ("no scratch folder");
        std::atexit ([] () {
            std::error_code ignored;
            std::filesystem::remove_all (scratch_folder (), ignored);
        });
        return new std::string (folder + "/");
    }();
    return *ret;
}

inline void write_file (const std::string& path, const std::string_view& bytes) {
    std::ofstream out (path, std::ios::binary | std::ios::trunc);
    out.write (bytes.data (), std::streamsize (bytes.size ()));
    if (!out)
        finding ("cannot write " + path);
}

inline std::string read_file (const std::string& path) {
    std::ifstream in (path, std::ios::binary);
    return std::string ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char> ());
}

// Splits the input into at most count parts at each "\n--\n" line; the rest
// after the last allowed separator stays in the last part.
inline std::vector<std::string_view> split_parts (const std::string_view& bytes, const std::size_t& count) {
    std::vector<std::string_view> ret;
    std::string_view rest = bytes;
    while (ret.size () + 1 < count) {
        const std::size_t separator = rest.find ("\n--\n");
        if (separator == std::string_view::npos)
            break;
        ret.push_back (rest.substr (0, separator));
        rest = rest.substr (separator + 4);
    }
    ret.push_back (rest);
    return ret;
}

} // namespace fuzz_support

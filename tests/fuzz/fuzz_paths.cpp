// The path helpers and the checks of names read from project files. A name
// that check_relative_name accepts is one plain component, and a path that
// check_relative_path accepts, joined to a folder, never leads out of it;
// "/" and "\" both separate components.

#include "fuzz_support.hpp"

#include "ConsistencyProc.hpp"

#include <algorithm>
#include <filesystem>

namespace {

using namespace fuzz_support;
using QOB::FileSystemProc;
using QOB::String;
using ZORV::ConsistencyProc;

// Where value leads from the folder, read the way the platform reads it once
// every "\" is a separator.
std::string joined_path (const std::string& value) {
    std::string r1x = value;
    std::replace (r1x.begin (), r1x.end (), '\\', '/');
    return (std::filesystem::path ("/project/folder/") / r1x).lexically_normal ().string ();
}

bool stays_inside (const std::string& value) {
    return joined_path (value).rfind ("/project/folder/", 0) == 0;
}

void check_project_names (const String<char>& value) {
    const std::string r1x = text_of (value);
    const String<char> r2x = string_of<char> ("caches/upload.part3.json");
    if (runs_or_fails ([&] () { ConsistencyProc::check_relative_name (r2x, value); })) {
        check (!r1x.empty () && r1x.find_first_of ("/\\") == std::string::npos && r1x != "." && r1x != "..",
               "not a plain name: " + r1x);
        check (stays_inside (r1x) && joined_path (r1x) != "/project/folder/", "name leaves the folder: " + r1x);
    }
    if (runs_or_fails ([&] () { ConsistencyProc::check_relative_path (r2x, value); }))
        check (!r1x.empty () && stays_inside (r1x), "path leaves the folder: " + r1x);
}

void check_path_helpers (const String<char>& value) {
    runs_or_fails ([&] () { static_cast<void> (FileSystemProc::file_name (value)); });
    runs_or_fails ([&] () { static_cast<void> (FileSystemProc::parent_path (value)); });
    QOB::Deque<String<char>> r1x;
    if (runs_or_fails ([&] () { r1x = FileSystemProc::decouple_path_name (value); })) {
        for (int64 i = 0; i < r1x.length (); i++) {
            const std::string r2x = text_of (r1x.get (r1x.find_pos (i)));
            check (!r2x.empty () && r2x.find_first_of ("/\\") == std::string::npos, "path component: " + r2x);
        }
        const QOB::Deque<int64> r3x = FileSystemProc::resolve_path_parts (r1x);
        check (r3x.length () <= r1x.length (), "more parts than components");
    }
    String<char> r4x;
    if (runs_or_fails ([&] () { r4x = FileSystemProc::absolute_path (value); })) {
        const std::string r5x = text_of (r4x);
        check (r5x.empty () || r5x.back () == '/', "a folder path ends with one /: " + r5x);
        check (r5x.find ("//") == std::string::npos && r5x.find ("/./") == std::string::npos &&
                   r5x.rfind ("./", 0) != 0,
               "not normalised: " + r5x);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***) {
    silence_console ();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    const String<char> r1x = string_of<char> (std::string_view (reinterpret_cast<const char*> (data), size));
    check_project_names (r1x);
    check_path_helpers (r1x);
    return 0;
}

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
    // Only this copy is changed; the value given to the library keeps its backslashes.
    std::string slashed = value;
    std::replace (slashed.begin (), slashed.end (), '\\', '/');
    // An absolute right side replaces the folder, so "/etc" gives "/etc". The normalising is
    // purely lexical and needs no such folder on disk: "a/../../x" becomes "/project/x".
    return (std::filesystem::path ("/project/folder/") / slashed).lexically_normal ().string ();
}

// The prefix keeps its closing slash, so a sibling is not mistaken for the folder: "../folder2"
// becomes "/project/folder2" and fails.
bool stays_inside (const std::string& value) {
    return joined_path (value).rfind ("/project/folder/", 0) == 0;
}

// Only acceptance is tested against a rule; a refusal by either check ends that test without a
// finding.
void check_project_names (const String<char>& value) {
    // Taken back from the String instead of the raw input, so the tests judge the same text that
    // the library saw, up to the first zero byte.
    const std::string name = text_of (value);
    const String<char> source = string_of<char> ("caches/upload.part3.json");
    if (runs_or_fails ([&] () { ConsistencyProc::check_relative_name (source, value); })) {
        check (!name.empty () && name.find_first_of ("/\\") == std::string::npos && name != "." && name != "..",
               "not a plain name: " + name);
        check (stays_inside (name) && joined_path (name) != "/project/folder/", "name leaves the folder: " + name);
    }
    // Unlike a name, a path may lead to the folder itself: "a/.." becomes "/project/folder/" and
    // passes.
    if (runs_or_fails ([&] () { ConsistencyProc::check_relative_path (source, value); }))
        check (!name.empty () && stays_inside (name), "path leaves the folder: " + name);
}

void check_path_helpers (const String<char>& value) {
    // The results of these two calls are dropped; a failure other than QOB::Exception would still
    // end the run.
    runs_or_fails ([&] () { static_cast<void> (FileSystemProc::file_name (value)); });
    runs_or_fails ([&] () { static_cast<void> (FileSystemProc::parent_path (value)); });
    QOB::Deque<String<char>> components;
    if (runs_or_fails ([&] () { components = FileSystemProc::decouple_path_name (value); })) {
        for (int64 i = 0; i < components.length (); i++) {
            const std::string component = text_of (components.get (components.find_pos (i)));
            check (!component.empty () && component.find_first_of ("/\\") == std::string::npos,
                   "path component: " + component);
        }
        // Called outside runs_or_fails, so for components that were split successfully even a
        // QOB::Exception ends the run.
        const QOB::Deque<int64> parts = FileSystemProc::resolve_path_parts (components);
        check (parts.length () <= components.length (), "more parts than components");
    }
    String<char> absolute;
    if (runs_or_fails ([&] () { absolute = FileSystemProc::absolute_path (value); })) {
        const std::string text = text_of (absolute);
        check (text.empty () || text.back () == '/', "a folder path ends with one /: " + text);
        // A leading "./" has no slash before it, so the search for "/./" would miss it and it
        // needs its own test.
        check (text.find ("//") == std::string::npos && text.find ("/./") == std::string::npos &&
                   text.rfind ("./", 0) != 0,
               "not normalised: " + text);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***) {
    silence_console ();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    const String<char> value = string_of<char> (std::string_view (reinterpret_cast<const char*> (data), size));
    check_project_names (value);
    check_path_helpers (value);
    return 0;
}

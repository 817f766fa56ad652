#pragma once

// A benchmark's work folder in the temporary folder, removed with all it
// holds when the program exits.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace bench_folder {

namespace fs = std::filesystem;

// A new folder "prefix-XXXXXX". At exit the current directory is left for
// "/" (a benchmark may work inside the folder) and the folder removed.
inline fs::path exit_removed_folder (const std::string& prefix) {
    // Never destroyed: a static's destructor would run before the handler
    // registered while it was made, which then removed nothing.
    static std::vector<fs::path>& r1x = *new std::vector<fs::path>;
    std::string r2x = (fs::temp_directory_path () / (prefix + "-XXXXXX")).string ();
    if (::mkdtemp (r2x.data ()) == nullptr)
        throw fs::filesystem_error ("work folder not made", r2x, std::error_code (errno, std::generic_category ()));
    if (r1x.empty ()) {
        std::atexit ([] () {
            std::error_code r3x;
            fs::current_path ("/", r3x);
            for (const fs::path& i : r1x)
                fs::remove_all (i, r3x);
        });
    }
    r1x.push_back (r2x);
    return r2x;
}

} // namespace bench_folder

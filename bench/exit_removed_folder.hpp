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
    static std::vector<fs::path>& folders = *new std::vector<fs::path>;
    std::string folder = (fs::temp_directory_path () / (prefix + "-XXXXXX")).string ();
    if (::mkdtemp (folder.data ()) == nullptr)
        throw fs::filesystem_error ("work folder not made", folder, std::error_code (errno, std::generic_category ()));
    if (folders.empty ()) {
        std::atexit ([] () {
            std::error_code ignored;
            fs::current_path ("/", ignored);
            for (const fs::path& i : folders)
                fs::remove_all (i, ignored);
        });
    }
    folders.push_back (folder);
    return folder;
}

} // namespace bench_folder

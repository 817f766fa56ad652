#pragma once

// Whole-file reads and writes for test fixtures, through the standard library
// so that the code under test is not used to check itself.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace test_support {

// Writes text as the whole file, making missing parent folders first.
inline void write_file (const std::filesystem::path& path, const std::string& text) {
    if (path.has_parent_path ())
        std::filesystem::create_directories (path.parent_path ());
    std::ofstream file (path, std::ios::binary | std::ios::trunc);
    file << text;
}

// The whole file, or "" when it cannot be read.
inline std::string read_file (const std::filesystem::path& path) {
    std::ifstream file (path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf ();
    return text.str ();
}

} // namespace test_support

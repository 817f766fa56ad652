#pragma once

// Helpers of the file, path and console tests: a temporary folder that is
// removed afterwards, the condition text of a failed check, and file contents
// as plain strings.

#include "support/files.hpp"
#include "qob_filesystem.hpp"
#include "support/failure.hpp"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace filesystem_test {

using test_support::failed_condition;

inline QOB::String<char> text (const std::string& value) {
    QOB::String<char> ret = QOB::String<char> (QOB::int64 (value.size () > 0 ? value.size () : 1));
    for (std::size_t i = 0; i < value.size (); i++)
        ret.get (QOB::int64 (i)) = value[i];
    return ret;
}

inline std::string text (const QOB::String<char>& value) {
    if (value.size () == 0)
        return std::string ();
    return std::string (&value.get (0), std::size_t (value.length ()));
}

using test_support::read_file;
using test_support::write_file;

// An absolute folder of its own, removed with everything in it.
class TempFolder {
public:
    TempFolder () {
        std::string pattern = (std::filesystem::temp_directory_path () / "zorv-test-XXXXXX").string ();
        mPath = ::mkdtemp (pattern.data ());
    }

    ~TempFolder () {
        std::error_code ignored;
        std::filesystem::remove_all (mPath, ignored);
    }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    // The folder, without a trailing separator.
    const std::string& path () const { return mPath; }

    std::string operator/ (const std::string& name) const { return mPath + "/" + name; }

private:
    std::string mPath;
};

// Runs in another current directory for the life of the object.
class WorkingDirectory {
public:
    explicit WorkingDirectory (const std::string& folder) : mPrevious (std::filesystem::current_path ()) {
        std::filesystem::current_path (folder);
    }

    ~WorkingDirectory () { std::filesystem::current_path (mPrevious); }

    WorkingDirectory (const WorkingDirectory&) = delete;
    WorkingDirectory& operator= (const WorkingDirectory&) = delete;

private:
    std::filesystem::path mPrevious;
};

} // namespace filesystem_test

#pragma once

// Helpers of the frame tests: temporary folders, files, the current directory
// for the length of a scope, the console's log read back as (level, message)
// lines, and the text of a failure.

#include "support/files.hpp"
#include "qob_debugger.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>
#include <unistd.h>

namespace frame_test {

namespace fs = std::filesystem;

// A new empty folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder () {
        std::string folder_name = (fs::temp_directory_path () / "zorv-frame-XXXXXX").string ();
        const char* const made = ::mkdtemp (folder_name.data ());
        EXPECT_NE (made, nullptr);
        mPath = folder_name;
    }

    ~TempFolder () {
        std::error_code error;
        fs::remove_all (mPath, error);
    }

    TempFolder (const TempFolder&) = delete;
    TempFolder& operator= (const TempFolder&) = delete;

    const fs::path& path () const { return mPath; }

    // The folder with one trailing "/", as the library writes folders.
    std::string folder () const { return mPath.string () + "/"; }

private:
    fs::path mPath;
};

using test_support::read_file;
using test_support::write_file;

inline QOB::String<char> text (const std::string& value) {
    return QOB::String<char> (value.c_str ());
}

// The current directory for the life of the object.
class CurrentDirectory {
public:
    explicit CurrentDirectory (const fs::path& folder) : mPrevious (fs::current_path ()) { fs::current_path (folder); }

    ~CurrentDirectory () { fs::current_path (mPrevious); }

    CurrentDirectory (const CurrentDirectory&) = delete;
    CurrentDirectory& operator= (const CurrentDirectory&) = delete;

private:
    fs::path mPrevious;
};

struct LogLine {
    std::string mLevel;
    std::string mMessage;

    bool operator== (const LogLine&) const = default;
};

inline std::ostream& operator<< (std::ostream& out, const LogLine& line) {
    return out << "[" << line.mLevel << "] " << line.mMessage;
}

inline void set_log_directory (const std::string& folder) {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& pack = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (pack.mMutex);
    pack.mValue.set_log_directory (text (folder));
}

// Every console line written while the object lives, from the console's own
// log in a folder of its own; read back with lines ().
class ConsoleLog {
public:
    ConsoleLog () { set_log_directory (mFolder.folder ()); }

    ~ConsoleLog () { set_log_directory (""); }

    ConsoleLog (const ConsoleLog&) = delete;
    ConsoleLog& operator= (const ConsoleLog&) = delete;

    // "[HH:MM:SS][LEVEL] : message" CR LF, taken apart.
    std::vector<LogLine> lines () const {
        std::vector<LogLine> ret;
        std::istringstream log_text (read_file (mFolder.path () / "console.log"));
        std::string line;
        while (std::getline (log_text, line)) {
            EXPECT_TRUE (line.size () >= 15 && line.back () == '\r') << line;
            if (!line.empty () && line.back () == '\r')
                line.pop_back ();
            const size_t separator = line.find ("] : ", 10);
            EXPECT_NE (separator, std::string::npos) << line;
            if (separator == std::string::npos)
                continue;
            ret.push_back (LogLine{line.substr (11, separator - 11), line.substr (separator + 4)});
        }
        return ret;
    }

    std::vector<std::string> messages () const {
        std::vector<std::string> ret;
        for (const LogLine& i : lines ())
            ret.push_back (i.mMessage);
        return ret;
    }

private:
    TempFolder mFolder;
};

// The message of the failure that f raises; empty when it raises none.
inline std::string failure_of (const std::function<void ()>& f) {
    try {
        f ();
    } catch (const QOB::Exception& e) {
        return e.message ();
    }
    return std::string ();
}

// The condition text of a failure message: "dynamic_assert failed : " COND
// " : at " ...
inline std::string condition_of (const std::string& message) {
    const std::string prefix = "dynamic_assert failed : ";
    if (message.rfind (prefix, 0) != 0)
        return std::string ();
    const size_t condition_end = message.find (" : at ", prefix.size ());
    return message.substr (prefix.size (), condition_end - prefix.size ());
}

inline std::string failed_condition (const std::function<void ()>& f) {
    return condition_of (failure_of (f));
}

} // namespace frame_test

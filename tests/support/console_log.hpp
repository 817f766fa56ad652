#pragma once

// Every console line written while the object lives, read back from the
// console's own log in a temporary folder of its own, as (level, message)
// lines.

#include "support/step_run.hpp"
#include "qob_debugger.hpp"

#include <sstream>
#include <string>
#include <vector>

namespace test_support {

inline void set_console_log_folder (const std::string& folder) {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& console = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (console.mMutex);
    console.mValue.set_log_directory (QOB::String<char> (folder.c_str ()));
}

class ConsoleLog {
public:
    ConsoleLog () : mFolder ("zorv-console") { set_console_log_folder (mFolder.path ().string () + "/"); }

    ~ConsoleLog () { set_console_log_folder (""); }

    ConsoleLog (const ConsoleLog&) = delete;
    ConsoleLog& operator= (const ConsoleLog&) = delete;

    std::vector<LogLine> lines () const { return read_console_log (mFolder.path () / "console.log"); }

    // The lines as one text, one "[LEVEL] message" per line, for a child's
    // answer.
    std::string text () const {
        std::ostringstream ret;
        for (const LogLine& i : lines ())
            ret << i << "\n";
        return ret.str ();
    }

private:
    TemporaryFolder mFolder;
};

} // namespace test_support

#pragma once

// What an interrupted run leaves behind: the temporary names that the
// module's saves and filings (those of QOB's temporary_names.hpp) and the
// overlay script (".overlay-<pid>-<six letters or digits>.mp4" or ".flv")
// make in the folder they write. Each maker holds its name by a lock on the
// file for as long as it uses it, so a name is stale exactly when its lock
// can be taken. These forms are reserved: a project must not hold files of
// its own under them. The overlay forms are written by the build from the
// definition it also writes into the script.

#include "qob_filesystem.hpp"

#include <string>

namespace ZORV {

// Whether name has the form of the overlay script's temporaries.
bool is_overlay_temporary (const std::string& name);

// Whether name has the form of any temporary of the module or its script:
// what the sweep of every folder that a run writes removes where nobody
// holds it.
bool is_temporary (const std::string& name);

} // namespace ZORV

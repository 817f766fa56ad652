#pragma once

// What an interrupted run leaves behind: the temporary names that the
// module's saves and filings (".save-<pid>-<n>.tmp", ".link-<pid>-<n>.tmp")
// and the overlay script (".overlay-<pid>-<six letters or digits>.mp4" or
// ".flv") make in the folder they write, each carrying the id of the
// process that holds it.

#include "containment/ProjectRoot.hpp"

#include <string>

namespace ZORV {

// Whether name is such a temporary and the process it names has ended, so
// that no live run holds it. This process's own are always held.
bool is_stale_temporary (const std::string& name);

// Removes the stale temporaries from folder, once per folder for a run;
// outside a run nothing is removed.
void remove_stale_temporaries (ProjectRoot& root, const QOB::PathHandle& folder);

} // namespace ZORV

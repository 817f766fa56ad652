#pragma once

// The bits the system gives a new file that its maker creates with mode
// 0666 in a folder without a default ACL: 0666 less the process's umask.
// The umask is learnt without being changed (setting it to read it back
// would give every file another thread creates meanwhile the wrong bits),
// and without a file that anyone else could open: from the process's own
// status, or, where /proc is missing, by a probe, a file without a name
// made in folder with mode 0666 and closed at once, never written.

#include "filesystem/path_handle.hpp"

#include <sys/types.h>

namespace QOB {

// 0666 less the umask, learnt once for the process at the first call that
// can learn it; folder is the probe's, a folder without a default ACL
// (which the system would apply in place of the umask). Until the umask
// can be learnt, 0600.
mode_t new_file_mode (const PathHandle& folder);

} // namespace QOB

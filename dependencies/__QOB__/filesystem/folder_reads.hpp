#pragma once

// The reads at a name in an open folder that both the resolver and the file
// operations make, in the shape of the system's *at calls: the open of a
// file for reading, the whole file read in one piece, and the names of a
// folder. None follows a link at the name, none waits on a named pipe, and
// none needs /proc. They report; the callers word the failures.

#include "filesystem/file_outcome.hpp"
#include "filesystem/path_handle.hpp"

#include <string>
#include <vector>

#include <sys/stat.h>

namespace QOB {

class FolderReads {
public:
    // name in folder opened for reading, without following a link there and
    // without waiting on a named pipe; an open refused for the moment (a
    // lease being broken) is tried again as a blocking open would wait. No
    // handle (errno set) when it cannot be.
    static PathHandle open_for_reading (const PathHandle& folder, const std::string& name);

    // The whole regular file that file holds open for reading (status says
    // what it is), read in one piece into out.
    static FileOutcome load_file (const PathHandle& file, const struct stat& status, Buffer<uint8>& out);

    // A regular file opened for reading without waiting, made to read as an
    // ordinary one is: the flag only kept its open from blocking on a pipe.
    static FileOutcome read_as_ordinary (const PathHandle& file);

    // The names in folder ("." and ".." left out), read whole before the
    // caller changes anything there.
    static FileOutcome names_in (const PathHandle& folder, std::vector<std::string>& out);
};

} // namespace QOB

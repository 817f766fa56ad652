#pragma once

// FolderFileProc: the file operations at a name in an open folder. Each acts
// on the name itself (a link there is replaced or deleted, never followed),
// relative to the folder that was opened, so nothing on the way to that
// folder can redirect it once it is open. FileSystemProc's path operations
// open the folder of their path and go through these.
//
// The temporary names they make are ".save-<pid>-<n>.tmp" and
// ".link-<pid>-<n>.tmp", <pid> being the process that holds them.

#include "filesystem/path_handle.hpp"

namespace QOB {

class FolderFileProc {
public:
    // Replaces name in folder as a whole (FileSystemProc::save_file): the
    // bytes go to a file that has no name yet where the system has those
    // (else one under a temporary name), which then replaces name in one
    // rename. path names the file in the messages: "file not saved : " with
    // the reason when a step fails before the rename, "file saved, folder
    // not synced : " when only the folder's sync fails; then a failure.
    static void save_file (const PathHandle& folder, const std::string& name, const String<char>& path,
                           const Buffer<uint8, ARGC<-4>>& data);

    // name in folder becomes a hard link to file, exactly the entry that
    // handle holds, replacing what stood there in one rename; nothing
    // changes when both are one file already. link and existing name the two
    // in the message "hard link failed : ".
    static void relink_file (const PathHandle& folder, const std::string& name, const PathHandle& file,
                             const String<char>& link, const String<char>& existing);

    // Deletes name in folder; a missing file, a folder or a refusal is not
    // reported.
    static void erase_file (const PathHandle& folder, const std::string& name);

    // The folder name in folder, made when it is missing and opened without
    // following a link there; no handle (errno set) when it cannot be.
    static PathHandle make_folder (const PathHandle& folder, const std::string& name);

    // The whole regular file that file holds, opened without waiting; fails
    // like FileSystemProc::load_file.
    static Buffer<uint8> load_file (const PathHandle& file);
};

} // namespace QOB

#pragma once

// FolderFileProc: the file operations at a name in an open folder, in the
// shape of the system's *at calls: a folder handle and a name go in, an
// outcome (or a handle) comes out. Each acts on the name itself (a link
// there is replaced or deleted, never followed), relative to the folder
// that was opened, so nothing on the way to that folder can redirect it
// once it is open. None of them needs /proc. They report; the callers word
// the failure for their users.
//
// The temporary names they make are those of temporary_names.hpp, each
// held by its lock while it is in use.

#include "filesystem/path_handle.hpp"

namespace QOB {

// What an operation at a name came to.
struct FileOutcome {
    enum class Kind {
        DONE,
        // A link, a folder or a special file where a regular file must be.
        NOT_REGULAR,
        // A save's new file could not be made, for mError; nothing changed.
        NOT_CREATED,
        // A step of the operation failed, for mError; nothing changed.
        FAILED,
        // This system links an open file only through /proc or with a
        // privilege, and has neither here.
        NO_LINK_BY_HANDLE,
        // A save whose file replaced the old one, but whose folder could
        // not be synced, for mError.
        NOT_SYNCED,
    };

    Kind mKind = Kind::DONE;
    int mError = 0;

    bool done () const { return mKind == Kind::DONE; }

    static FileOutcome of (const Kind& kind, const int& error = 0) { return FileOutcome{kind, error}; }
};

// The system's text of an error code, as failure lines give it.
String<char> reason_of (const int& code);

// Why an operation failed, in the same words.
String<char> reason_of (const FileOutcome& outcome);

class FolderFileProc {
public:
    // Replaces name in folder as a whole: the bytes go to a file that has no
    // name yet where the system has those (else one under a temporary name),
    // which then replaces name in one rename, and the folder is synced. A
    // regular file that is replaced keeps its permissions.
    static FileOutcome save_file (const PathHandle& folder, const std::string& name,
                                  const Buffer<uint8, ARGC<-4>>& data);

    // name in folder becomes a hard link to exactly the file that file holds
    // (open for reading, so that its temporary name can be held), replacing
    // what stood there in one rename; nothing changes when both are one file
    // already, and where nothing stood the link is made in place.
    static FileOutcome relink_file (const PathHandle& folder, const std::string& name, const PathHandle& file);

    // Deletes name in folder; a missing name is no failure.
    static FileOutcome erase_file (const PathHandle& folder, const std::string& name);

    // The folder name in folder, made when it is missing and opened without
    // following a link there (one that appeared after it was made included);
    // no handle (errno set) when it cannot be.
    static PathHandle make_folder (const PathHandle& folder, const std::string& name);

    // name in folder opened for reading, without following a link there and
    // without waiting on a named pipe; no handle (errno set) when it cannot be.
    static PathHandle open_for_reading (const PathHandle& folder, const std::string& name);

    // The whole regular file that file holds open for reading, read in one
    // piece into out.
    static FileOutcome load_file (const PathHandle& file, Buffer<uint8>& out);

    // The names in folder ("." and ".." left out), read whole before the
    // caller changes anything there; none when it cannot be read.
    static std::vector<std::string> names_in (const PathHandle& folder);
};

} // namespace QOB

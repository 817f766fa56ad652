#pragma once

// FolderFileProc: the file operations at a name in an open folder, in the
// shape of the system's *at calls: a folder and a name go in, an outcome
// (or a handle) comes out. Each acts on the name itself (a link there is
// replaced or deleted, never followed), relative to the folder that was
// opened, so nothing on the way to that folder can redirect it once it is
// open. Every write takes the folder as a sweep gave it (folder_sweep.hpp).
// None of them needs /proc or a privilege, and none waits on a lock
// another program holds. They report; the callers word the failure.
//
// The temporary names they make are those of temporary_names.hpp, each
// held by its lock while it is in use.

#include "filesystem/beneath.hpp"
#include "filesystem/folder_sweep.hpp"

#include <string>

namespace QOB {

// A file to be linked: held open for reading (so that a filing can hold
// its lock), what the system said of it when it was opened, and, where it
// was opened by a name, the folder that holds it and that name, by which
// it is linked where the system links an open file neither by its
// descriptor nor through /proc.
struct LinkSource {
    const PathHandle& mFile;
    FileIdentity mIdentity;
    const PathHandle* mFolder = nullptr;
    std::string mName;

    // The file that a resolution opened for reading.
    static LinkSource of (const Resolution& opened);
};

class FolderFileProc {
public:
    // Replaces name in folder as a whole: the bytes go to a file that has no
    // name yet where the system has those (else one under a temporary name),
    // which then replaces name in one rename, and the folder is synced. The
    // new file takes over the rights of a regular file that it replaces
    // (file_rights.hpp: its read, write and execute bits, never a set-ID or
    // sticky bit, since the new file is the caller's, and its access ACL),
    // or, replacing none, gets what the system gives a new file there (the
    // folder's default ACL, else the umask). It is created its maker's
    // alone, and gets those rights only once it is whole, right before it
    // is named. TOO_LARGE for data of FileSystemProc::load_file_size ()
    // bytes or more.
    static FileOutcome save_file (const SweptFolder& folder, const std::string& name,
                                  const Buffer<uint8, ARGC<-4>>& data);

    // Replaces name in folder, as save_file does, with a copy of its own of
    // the regular file that source holds open for reading (status says what
    // it is): the same bytes and rights (read, write and execute bits and
    // access ACL), its holes kept, copied in bounded memory whatever its
    // size.
    static FileOutcome save_copy (const SweptFolder& folder, const std::string& name, const PathHandle& source,
                                  const struct stat& status);

    // name in folder becomes a hard link to exactly the file that source
    // opened for reading (so that its temporary name can be held),
    // replacing what stood there in one rename; nothing changes when both
    // are one file already, and where nothing stood the link is made in
    // place. Where the system links an open file neither by its descriptor
    // nor through /proc, the file is linked by its name in the folder it
    // was opened in, and the new link is kept only when it names the file
    // that was opened (CHANGED otherwise).
    static FileOutcome relink_file (const SweptFolder& folder, const std::string& name, const LinkSource& source);

    // Deletes name in folder; a missing name is no failure.
    static FileOutcome erase_file (const SweptFolder& folder, const std::string& name);

    // The folder name in folder, made when it is missing and opened without
    // following a link there (one that appeared after it was made included);
    // no handle (errno set) when it cannot be.
    static PathHandle make_folder (const SweptFolder& folder, const std::string& name);

    // Puts the folder's names on the disk: a rename or link in it is durable
    // only then. A file system that cannot sync a folder has nothing more
    // to sync.
    static FileOutcome sync_folder (const PathHandle& folder);

    // Puts on the disk everything that the file system of folder holds,
    // the bytes of every file on it included.
    static FileOutcome sync_file_system (const PathHandle& folder);
};

} // namespace QOB

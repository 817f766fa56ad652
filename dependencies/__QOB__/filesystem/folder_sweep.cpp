#include "filesystem/folder_sweep.hpp"
#include "filesystem/folder_reads.hpp"
#include "filesystem/temporary_names.hpp"

#include <vector>

#include <sys/stat.h>

namespace QOB {

FolderSweep::FolderSweep (std::function<bool (const std::string&)> is_temporary)
    : mIsTemporary (std::move (is_temporary)) {}

FolderSweep::FolderSweep () : FolderSweep (is_temporary_name) {}

SweptFolder FolderSweep::enter (const PathHandle& folder) {
    struct stat status {};
    // A folder that cannot be described is not swept; the write that
    // follows fails on it with the system's reason.
    if (::fstat (folder.descriptor (), &status) != 0)
        return SweptFolder (folder, FileIdentity{});
    const FileIdentity identity = identity_of (status);
    {
        const std::lock_guard<std::mutex> lock (mMutex);
        if (!mSwept.insert (identity).second)
            return SweptFolder (folder, identity);
    }
    std::vector<std::string> names;
    FolderReads::names_in (folder, names);
    for (const std::string& name : names) {
        if (mIsTemporary (name))
            remove_unheld_temporary (folder, name);
    }
    return SweptFolder (folder, identity);
}

} // namespace QOB

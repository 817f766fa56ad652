#pragma once

// The one way into a folder for a write: a FolderSweep clears the folder of
// the temporary names that nobody holds any more (those that killed runs
// left) the first time it is entered, and gives the SweptFolder that every
// write operation takes. So no write reaches a folder around its sweep: one
// that tries does not compile.

#include "filesystem/path_handle.hpp"

#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace QOB {

// A folder a write may take, entered through its sweep. It refers to the
// handle it was entered by and lives no longer than that handle.
class SweptFolder {
public:
    const PathHandle& handle () const { return mHandle; }

    const FileIdentity& identity () const { return mIdentity; }

private:
    friend class FolderSweep;

    SweptFolder (const PathHandle& handle, const FileIdentity& identity) : mHandle (handle), mIdentity (identity) {}

    const PathHandle& mHandle;
    FileIdentity mIdentity;
};

class FolderSweep {
public:
    // is_temporary tells the names that the writers of these folders make
    // and hold (this library's own, see temporary_names.hpp, and those of
    // any other maker).
    explicit FolderSweep (std::function<bool (const std::string&)> is_temporary);

    FolderSweep ();

    FolderSweep (const FolderSweep&) = delete;
    FolderSweep& operator= (const FolderSweep&) = delete;

    // folder, cleared of the temporaries that nobody holds the first time
    // this sweep enters it; several threads may enter at once.
    SweptFolder enter (const PathHandle& folder);

    // A swept folder refers to the handle it was entered by, so it is
    // entered only by a handle that outlives it: one made for the call
    // would be gone before the write.
    SweptFolder enter (const PathHandle&&) = delete;

private:
    std::function<bool (const std::string&)> mIsTemporary;
    std::mutex mMutex;
    std::set<FileIdentity> mSwept;
};

} // namespace QOB

#include "containment/Containment.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectRoot.hpp"
#include "containment/StaleTemporaries.hpp"
#include "frame/ByteView.hpp"

#include "filesystem/file_descriptor.hpp"

#include "qob_debugger.hpp"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZORV {

namespace {

using QOB::BeneathResolution;
using Outcome = QOB::BeneathResolution::Outcome;

BeneathResolution outcome (const Outcome& kind, const int& error = 0) {
    BeneathResolution ret;
    ret.mOutcome = kind;
    ret.mError = error;
    return ret;
}

// A path of the project: the root it is resolved beneath and its place
// there.
struct ProjectPath {
    std::shared_ptr<ProjectRoot> mRoot;
    // False when the path does not begin with the working path, so it names
    // no place in the project.
    bool mBelow = false;
    std::string mRelative;
};

ProjectPath project_path (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    ProjectPath ret;
    const std::string r1x = text_of (working_path);
    const std::string r2x = text_of (path);
    ret.mRoot = project_root (r1x);
    // The working path ends with its separator; the folder itself may be
    // named without it.
    const std::string r3x = r1x.size () > 1 && r1x.back () == '/' ? r1x.substr (0, r1x.size () - 1) : r1x;
    if (!r1x.empty () && r2x.compare (0, r1x.size (), r1x) == 0) {
        ret.mBelow = true;
        ret.mRelative = r2x.substr (r1x.size ());
    } else if (!r1x.empty () && r2x == r3x) {
        ret.mBelow = true;
    }
    return ret;
}

BeneathResolution resolve (const ProjectPath& path) {
    if (!path.mBelow)
        return outcome (Outcome::OUTSIDE);
    if (!path.mRoot->mFolder.exist ())
        return outcome (Outcome::FAILED, path.mRoot->mOpenError);
    return QOB::resolve_beneath (path.mRoot->mFolder, path.mRelative);
}

bool is_folder (const QOB::PathHandle& entry) {
    struct stat r1x {};
    return ::fstat (entry.descriptor (), &r1x) == 0 && S_ISDIR (r1x.st_mode);
}

// The folder of a file's path resolved beneath the project, and the file's
// name in it.
struct FileSlot {
    BeneathResolution mFolder;
    std::string mName;
};

FileSlot file_slot (const ProjectPath& path) {
    FileSlot ret;
    std::vector<std::string> r1x = QOB::relative_components (path.mRelative);
    if (!path.mBelow || r1x.empty () || r1x.back () == "..") {
        // The project folder itself, or a folder above a file's place.
        ret.mFolder = path.mBelow ? outcome (Outcome::FAILED, EISDIR) : outcome (Outcome::OUTSIDE);
        return ret;
    }
    ret.mName = r1x.back ();
    r1x.pop_back ();
    ProjectPath r2x = path;
    r2x.mRelative.clear ();
    for (const std::string& i : r1x)
        r2x.mRelative += i + "/";
    // A file in the folder's place fails the operation at the name, with
    // its own reason.
    ret.mFolder = resolve (r2x);
    if (ret.mFolder.mOutcome == Outcome::MISSING)
        ret.mFolder = outcome (Outcome::FAILED, ENOENT);
    return ret;
}

void refuse_path (const bool& accepted, const QOB::Plain<char>& problem, const QOB::String<char>& path) {
    if (accepted)
        return;
    QOB::console_blank_print ();
    QOB::console_error (problem, path);
}

void refuse_outside (const BeneathResolution& resolution, const QOB::String<char>& path) {
    const bool inside_the_project = resolution.mOutcome != Outcome::OUTSIDE;
    refuse_path (inside_the_project, "outside the project : ", path);
    dynamic_assert (inside_the_project);
}

void refuse_not_regular (const bool& regular_file, const QOB::String<char>& path) {
    refuse_path (regular_file, "not a regular file : ", path);
    dynamic_assert (regular_file);
}

// What an input path resolved to: refused when it leads out of the project
// or is no regular file. What cannot be resolved is no file either (a link
// inside that leads nowhere, a loop of links), while nothing at all is no
// refusal.
void refuse_unusable_input (const BeneathResolution& resolution, const QOB::String<char>& path) {
    refuse_outside (resolution, path);
    if (resolution.mOutcome == Outcome::FOUND) {
        struct stat r1x {};
        refuse_not_regular (::fstat (resolution.mEntry.descriptor (), &r1x) == 0 && S_ISREG (r1x.st_mode), path);
        return;
    }
    refuse_not_regular (!Containment::anything_at (path), path);
}

QOB::String<char> reason_of (const int& code) {
    return QOB::String<char> (std::strerror (code));
}

// The folder of path, which the module writes: refused when it leads out of
// the project (naming the folder as path's parent), a failure with reason
// "file not saved : " when it cannot be reached. The run clears the
// folder's stale temporaries the first time it writes there.
const QOB::PathHandle& folder_to_write (const ProjectPath& project, FileSlot& slot, const QOB::String<char>& path) {
    refuse_outside (slot.mFolder, QOB::FileSystemProc::parent_path (path));
    const QOB::Private::FileDescriptor me{slot.mFolder.mEntry.descriptor ()};
    if (me == nullptr)
        QOB::console_error ("file not saved : ", path, " : ", reason_of (slot.mFolder.mError));
    dynamic_assert (me != nullptr);
    remove_stale_temporaries (*project.mRoot, slot.mFolder.mEntry);
    return slot.mFolder.mEntry;
}

// Gives name in folder, a regular file with other names, a copy of its own
// with the same bytes, which replaces it in one rename.
void give_own_copy (const QOB::PathHandle& folder, const std::string& name, const QOB::String<char>& path) {
    const QOB::PathHandle r1x = folder.open_at (name, false);
    const QOB::Buffer<QOB::uint8> r2x = QOB::FolderFileProc::load_file (r1x);
    QOB::FolderFileProc::save_file (folder, name, path, byte_view (r2x));
}

// Makes what stands at name in folder (path, at place in the project) safe
// for a library to write: a link that leads out of the project and a
// special file are refused, and so is a link inside where links_refused; a
// regular file with more than one name gets a copy of its own. Folders are
// left to the library.
void prepare_entry (const QOB::PathHandle& folder, const std::string& name, const QOB::String<char>& path,
                    const ProjectPath& place, const bool& links_refused) {
    struct stat r1x {};
    if (::fstatat (folder.descriptor (), name.c_str (), &r1x, AT_SYMLINK_NOFOLLOW) != 0 || S_ISDIR (r1x.st_mode))
        return;
    if (S_ISLNK (r1x.st_mode)) {
        refuse_outside (resolve (place), path);
        refuse_not_regular (!links_refused, path);
        return;
    }
    refuse_not_regular (S_ISREG (r1x.st_mode), path);
    if (r1x.st_nlink > 1)
        give_own_copy (folder, name, path);
}

// The names in a folder, read whole before anything there changes.
std::vector<std::string> entries_of (const QOB::PathHandle& folder) {
    std::vector<std::string> ret;
    const int r1x = ::openat (folder.descriptor (), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const r2x = r1x < 0 ? nullptr : ::fdopendir (r1x);
    if (r2x == nullptr) {
        if (r1x >= 0)
            ::close (r1x);
        return ret;
    }
    while (const dirent* const i = ::readdir (r2x)) {
        const std::string r3x = i->d_name;
        if (r3x != "." && r3x != "..")
            ret.push_back (r3x);
    }
    ::closedir (r2x);
    return ret;
}

} // namespace

void Containment::check_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder) {
    refuse_outside (resolve (project_path (working_path, folder)), folder);
}

void Containment::check_output (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    const FileSlot r1x = file_slot (project_path (working_path, path));
    refuse_outside (r1x.mFolder, QOB::FileSystemProc::parent_path (path));
    if (r1x.mFolder.mOutcome != Outcome::FOUND)
        return;
    struct stat r2x {};
    const bool regular_file =
        ::fstatat (r1x.mFolder.mEntry.descriptor (), r1x.mName.c_str (), &r2x, AT_SYMLINK_NOFOLLOW) != 0 ||
        S_ISREG (r2x.st_mode);
    refuse_not_regular (regular_file, path);
}

void Containment::check_input (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    refuse_unusable_input (resolve (project_path (working_path, path)), path);
}

void Containment::check_named_input (const QOB::String<char>& working_path, const QOB::String<char>& relative) {
    if (!relative.empty ())
        check_input (working_path, working_path + relative);
}

void Containment::check_file (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    if (!anything_at (path))
        ConsistencyProc::check_file_existance (path);
    check_input (working_path, path);
}

bool Containment::anything_at (const QOB::String<char>& path) {
    struct stat r1x {};
    return !path.empty () && ::lstat (text_of (path).c_str (), &r1x) == 0;
}

bool Containment::inside (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    return resolve (project_path (working_path, path)).mOutcome == Outcome::FOUND;
}

void Containment::build_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder) {
    BeneathResolution r1x = resolve (project_path (working_path, folder));
    refuse_outside (r1x, folder);
    int r2x = 0;
    if (r1x.mOutcome == Outcome::FOUND && !is_folder (r1x.mEntry))
        r2x = EEXIST;
    if (r1x.mOutcome == Outcome::FAILED)
        r2x = r1x.mError;
    if (r1x.mOutcome == Outcome::MISSING) {
        // Each new level is made in the one above as it was opened, and
        // opened without following a link that appeared there meanwhile.
        QOB::PathHandle rax = std::move (r1x.mEntry);
        for (const std::string& i : r1x.mMissing) {
            rax = i == ".." ? QOB::PathHandle () : QOB::FolderFileProc::make_folder (rax, i);
            if (!rax.exist ()) {
                r2x = i == ".." ? ENOENT : errno;
                break;
            }
        }
    }
    const bool r5x = r2x == 0;
    if (!r5x)
        QOB::console_error ("folder not created : ", folder, " : ", reason_of (r2x));
    dynamic_assert (r5x);
}

void Containment::erase_file (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    const ProjectPath r1x = project_path (working_path, path);
    const FileSlot r2x = file_slot (r1x);
    refuse_outside (r2x.mFolder, QOB::FileSystemProc::parent_path (path));
    // Where the folder cannot be reached there is nothing to erase.
    if (r2x.mFolder.mOutcome != Outcome::FOUND)
        return;
    remove_stale_temporaries (*r1x.mRoot, r2x.mFolder.mEntry);
    QOB::FolderFileProc::erase_file (r2x.mFolder.mEntry, r2x.mName);
}

void Containment::save_file (const QOB::String<char>& working_path, const QOB::String<char>& path,
                             const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& data) {
    const ProjectPath r1x = project_path (working_path, path);
    FileSlot r2x = file_slot (r1x);
    QOB::FolderFileProc::save_file (folder_to_write (r1x, r2x, path), r2x.mName, path, data);
}

void Containment::relink_file (const QOB::String<char>& working_path, const QOB::String<char>& link,
                               const QOB::String<char>& existing) {
    // The file that is checked is the file that is linked, however the
    // source is reached.
    const BeneathResolution r1x = resolve (project_path (working_path, existing));
    refuse_unusable_input (r1x, existing);
    const bool r6x = r1x.mOutcome == Outcome::FOUND;
    if (!r6x)
        QOB::console_error ("hard link failed : ", link, " -> ", existing, " : ",
                            reason_of (r1x.mOutcome == Outcome::MISSING ? ENOENT : r1x.mError));
    dynamic_assert (r6x);
    const ProjectPath r4x = project_path (working_path, link);
    FileSlot r5x = file_slot (r4x);
    refuse_outside (r5x.mFolder, QOB::FileSystemProc::parent_path (link));
    const bool r7x = r5x.mFolder.mOutcome == Outcome::FOUND;
    if (!r7x)
        QOB::console_error ("hard link failed : ", link, " -> ", existing, " : ", reason_of (r5x.mFolder.mError));
    dynamic_assert (r7x);
    remove_stale_temporaries (*r4x.mRoot, r5x.mFolder.mEntry);
    QOB::FolderFileProc::relink_file (r5x.mFolder.mEntry, r5x.mName, r1x.mEntry, link, existing);
}

QOB::Buffer<QOB::uint8> Containment::load_file (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    const BeneathResolution r1x = resolve (project_path (working_path, path));
    refuse_unusable_input (r1x, path);
    // Nothing there: the plain load fails as a missing file does.
    if (r1x.mOutcome != Outcome::FOUND)
        return QOB::FileSystemProc::load_file (path);
    return QOB::FolderFileProc::load_file (r1x.mEntry);
}

void Containment::prepare_output (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    const ProjectPath r1x = project_path (working_path, path);
    const FileSlot r2x = file_slot (r1x);
    refuse_outside (r2x.mFolder, QOB::FileSystemProc::parent_path (path));
    if (r2x.mFolder.mOutcome == Outcome::FOUND)
        prepare_entry (r2x.mFolder.mEntry, r2x.mName, path, r1x, true);
}

void Containment::prepare_output_folder (const QOB::String<char>& working_path, const QOB::String<char>& folder) {
    const ProjectPath r1x = project_path (working_path, folder);
    const BeneathResolution r2x = resolve (r1x);
    refuse_outside (r2x, folder);
    if (r2x.mOutcome != Outcome::FOUND || !is_folder (r2x.mEntry))
        return;
    const std::string r3x = text_of (folder);
    const std::string r4x = r3x.empty () || r3x.back () == '/' ? r3x : r3x + "/";
    for (const std::string& i : entries_of (r2x.mEntry)) {
        ProjectPath r5x = r1x;
        r5x.mRelative += "/" + i;
        prepare_entry (r2x.mEntry, i, QOB::String<char> ((r4x + i).c_str ()), r5x, false);
    }
}

} // namespace ZORV

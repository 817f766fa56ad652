#include "containment/ProjectFolder.hpp"

#include "ConsistencyProc.hpp"
#include "containment/Refusals.hpp"
#include "containment/StaleTemporaries.hpp"

#include <cerrno>
#include <climits>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZORV {

namespace {

using QOB::BeneathReach;
using QOB::FileOutcome;
using QOB::Resolution;
using QOB::Standing;
using Kind = QOB::FileOutcome::Kind;

// path with one separator at its end.
std::string folder_text (const QOB::String<char>& path) {
    const std::string ret = text_of (path);
    return ret.empty () || ret.back () == '/' ? ret : ret + "/";
}

// The folder's text without the separator at its end (a lone "/" stays).
QOB::String<char> folder_name (const std::string& folder) {
    return QOB::String<char> (folder.size () > 1 ? folder.substr (0, folder.size () - 1).c_str () : folder.c_str ());
}

// Refuses at path what is no regular file there: what leads out of the
// project as outside, a folder, a special file or a link that loops or
// leads nowhere as no regular file, and nothing at all or what the system
// refused to reach as failed words it.
template <class FAILED>
void require_file (const Resolution& found, const QOB::String<char>& path, FAILED&& failed) {
    switch (found.mStanding) {
    case Standing::FILE:
        return;
    case Standing::OUTSIDE:
        refuse_outside (false, path);
        break;
    case Standing::NOTHING:
    case Standing::REFUSED:
        failed (found.outcome ());
        break;
    default:
        refuse_not_regular (false, path);
    }
}

// What an input found at path comes to: refused as require_file says,
// named with the system's reason where the system refused to reach it.
// False when nothing at all is there.
bool refuse_unusable_input (const Resolution& input, const QOB::String<char>& path) {
    if (input.is (Standing::NOTHING))
        return false;
    require_file (input, path, [&path] (const FileOutcome& outcome) { check_reached (outcome, path); });
    return true;
}

// A path that leads out of the project is refused, as shown (its folder,
// where a name is written there), and one that the system refused to
// reach, or whose links loop, is named with the reason; what stands at any
// other is for the caller.
void refuse_unreachable (const Resolution& found, const QOB::String<char>& path, const QOB::String<char>& shown) {
    if (found.is (Standing::OUTSIDE))
        refuse_outside (false, shown);
    if (found.is (Standing::LOOP) || found.is (Standing::REFUSED))
        check_reached (found.outcome (), path);
}

// Why a write at a resolved name cannot be made: the folder that would
// hold it is missing or refused, or the name is a folder itself.
FileOutcome unwritable (const Resolution& target) {
    return target.is (Standing::FOLDER) ? FileOutcome::of (Kind::FAILED, EISDIR) : target.outcome ();
}

} // namespace

// A path's place in the project.
struct ProjectFolder::Place {
    // False when the path does not begin with the working path, so it names
    // no place in the project.
    bool mBelow = false;
    std::string mRelative;

    Place below (const std::string& name) const { return Place{mBelow, mRelative + "/" + name}; }
};

ProjectFolder::ProjectFolder (const QOB::String<char>& working_path)
    : mWorkingPath (working_path), mWorkingFolder (folder_text (working_path)),
      mFolder (QOB::PathHandle::open_folder (text_of (working_path))), mOpenError (mFolder.is_open () ? 0 : errno),
      mSweep (is_temporary) {}

ProjectFolder::Place ProjectFolder::place_of (const QOB::String<char>& path) const {
    Place ret;
    // The working path ends with its separator (one is added where a caller
    // left it out); the folder itself may be named without it.
    const std::string_view working = mWorkingFolder;
    const std::string text = text_of (path);
    if (working.empty ())
        return ret;
    if (text.compare (0, working.size (), working) == 0) {
        ret.mBelow = true;
        ret.mRelative = text.substr (working.size ());
    } else if (working.size () > 1 && text == working.substr (0, working.size () - 1)) {
        ret.mBelow = true;
    }
    return ret;
}

Resolution ProjectFolder::resolve (const Place& place, const BeneathReach& reach, const bool& follow_last) const {
    if (!place.mBelow)
        return Resolution (mFolder, Standing::OUTSIDE);
    if (!mFolder.is_open ())
        return Resolution (mFolder, Standing::REFUSED, mOpenError);
    return QOB::resolve_beneath (mFolder, place.mRelative, reach, follow_last);
}

// Every write into a folder of the project comes through here first: the
// first one of the run in a folder clears the temporaries that nobody holds
// there any more. The write operations take only what it gives.
QOB::SweptFolder ProjectFolder::write_into (const QOB::PathHandle& folder) const {
    return mSweep.enter (folder);
}

bool ProjectFolder::anything_at (const QOB::String<char>& path) const {
    switch (resolve (place_of (path), BeneathReach::LOOK, false).mStanding) {
    case Standing::FILE:
    case Standing::FOLDER:
    case Standing::SPECIAL:
    case Standing::LINK:
    // Something stands there that leads out: the operation that follows
    // refuses it.
    case Standing::OUTSIDE:
        return true;
    default:
        return false;
    }
}

bool ProjectFolder::has_file (const QOB::String<char>& path) const {
    return file_identity (path).has_value ();
}

std::optional<FileIdentity> ProjectFolder::file_identity (const QOB::String<char>& path) const {
    const Resolution found = resolve (place_of (path), BeneathReach::LOOK);
    if (!found.is (Standing::FILE) && !found.is (Standing::SPECIAL))
        return std::nullopt;
    return found.identity ();
}

ProjectFolder::FolderInProject ProjectFolder::folder_in_project (const QOB::PathHandle& folder) const {
    using Answer = QOB::FolderPlace::Answer;
    if (!mFolder.is_open () || !folder.is_open ())
        return FolderInProject{mFolder.is_open () ? Answer::CANNOT_TELL : Answer::NOT_INSIDE, QOB::String<char> ()};
    const QOB::FolderPlace place = QOB::place_below (mFolder, folder);
    if (place.mAnswer != Answer::INSIDE)
        return FolderInProject{place.mAnswer, QOB::String<char> ()};
    std::string ret = mWorkingFolder;
    for (const std::string& i : place.mNames)
        ret += i + "/";
    return FolderInProject{Answer::INSIDE, QOB::String<char> (ret.c_str ())};
}

void ProjectFolder::check_folder (const QOB::String<char>& folder) const {
    // Levels still to be made lie where the nearest existing one does.
    refuse_unreachable (resolve (place_of (folder), BeneathReach::LOOK), folder, folder);
}

std::optional<FileIdentity> ProjectFolder::check_output (const QOB::String<char>& path) const {
    const Resolution found = resolve (place_of (path), BeneathReach::LOOK, false);
    refuse_unreachable (found, path, QOB::FileSystemProc::parent_path (path));
    switch (found.mStanding) {
    // Nothing there yet, or levels still to be made.
    case Standing::NOTHING:
        return std::nullopt;
    case Standing::FILE:
        return found.identity ();
    // The path names the working folder itself, which no library writes
    // as a file.
    case Standing::FOLDER:
        if (found.mName.empty ())
            return std::nullopt;
        [[fallthrough]];
    default:
        refuse_not_regular (false, path);
    }
    return std::nullopt;
}

std::optional<FileIdentity> ProjectFolder::check_input (const QOB::String<char>& path) const {
    const Resolution found = resolve (place_of (path), BeneathReach::LOOK);
    if (!refuse_unusable_input (found, path))
        return std::nullopt;
    return found.identity ();
}

void ProjectFolder::require_input (const QOB::String<char>& path) const {
    // Missing fails as the check of a required file does.
    if (!refuse_unusable_input (resolve (place_of (path), BeneathReach::LOOK), path)) {
        ConsistencyProc::report_missing_file (path);
        dynamic_assert (false);
    }
}

std::optional<FileIdentity> ProjectFolder::check_named_input (const QOB::String<char>& relative) const {
    if (relative.empty ())
        return std::nullopt;
    return check_input (mWorkingPath + relative);
}

Resolution ProjectFolder::open_for_reading (const QOB::String<char>& path) const {
    return resolve (place_of (path), BeneathReach::READ);
}

QOB::Buffer<QOB::uint8> ProjectFolder::load (const QOB::String<char>& path) const {
    return load (open_for_reading (path), path);
}

QOB::Buffer<QOB::uint8> ProjectFolder::load (const Resolution& file, const QOB::String<char>& path) {
    refuse_missing (!file.is (Standing::NOTHING), path);
    require_file (file, path, [&path] (const FileOutcome& outcome) { check_read (outcome, path); });
    QOB::Buffer<QOB::uint8> ret;
    check_read (QOB::FolderReads::load_file (file.mEntry, file.mStat, ret), path);
    return ret;
}

bool ProjectFolder::holds_no_file (const Resolution& opened) {
    switch (opened.mStanding) {
    case Standing::NOTHING:
    case Standing::FOLDER:
    case Standing::LOOP:
    case Standing::DANGLING_LINK:
        return true;
    default:
        return false;
    }
}

void ProjectFolder::make_folders (const QOB::String<char>& folder) const {
    const Resolution found = resolve (place_of (folder), BeneathReach::LOOK);
    switch (found.mStanding) {
    case Standing::FOLDER:
        return;
    case Standing::OUTSIDE:
        refuse_outside (false, folder);
        break;
    case Standing::FILE:
    case Standing::SPECIAL:
        QOB::check_folder_created (FileOutcome::of (Kind::FAILED, EEXIST), folder);
        break;
    // Missing levels, made below; a name too long or a file on the way
    // fails with its reason.
    case Standing::NOTHING:
    case Standing::DANGLING_LINK:
        if (found.mMissing.empty ())
            QOB::check_folder_created (found.outcome (), folder);
        break;
    default:
        QOB::check_folder_created (found.outcome (), folder);
    }
    // Each new level is made in the one above as it was opened, and opened
    // without following a link that appeared there meanwhile.
    QOB::PathHandle made;
    for (const std::string& i : found.mMissing) {
        const QOB::PathHandle& above = made.is_open () ? made : found.folder ();
        if (i == "..")
            QOB::check_folder_created (FileOutcome::of (Kind::FAILED, ENOENT), folder);
        QOB::PathHandle level = QOB::FolderFileProc::make_folder (write_into (above), i);
        if (!level.is_open ())
            QOB::check_folder_created (FileOutcome::failed (), folder);
        made = std::move (level);
    }
}

void ProjectFolder::save (const QOB::String<char>& path, const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& data) const {
    const Resolution target = resolve (place_of (path), BeneathReach::HOLDER);
    refuse_outside (!target.is (Standing::OUTSIDE), QOB::FileSystemProc::parent_path (path));
    if (!target.is (Standing::HOLDER_REACHED))
        QOB::check_saved (unwritable (target), path, data.size ());
    sync_filings ();
    QOB::check_saved (QOB::FolderFileProc::save_file (write_into (target.folder ()), target.mName, data), path,
                      data.size ());
}

void ProjectFolder::relink (const QOB::String<char>& link, const QOB::String<char>& existing) const {
    relink (link, open_for_reading (existing), existing);
}

void ProjectFolder::relink (const QOB::String<char>& link, const Resolution& source,
                            const QOB::String<char>& existing) const {
    // The file that is checked is the file that is linked, however the
    // source is reached: the one open of it is both.
    require_file (source, existing, [&] (const FileOutcome& outcome) { QOB::check_linked (outcome, link, existing); });
    const Resolution target = resolve (place_of (link), BeneathReach::HOLDER);
    const QOB::String<char> folder = QOB::FileSystemProc::parent_path (link);
    refuse_outside (!target.is (Standing::OUTSIDE), folder);
    if (!target.is (Standing::HOLDER_REACHED))
        QOB::check_linked (unwritable (target), link, existing);
    const QOB::SweptFolder written = write_into (target.folder ());
    QOB::check_linked (QOB::FolderFileProc::relink_file (written, target.mName, QOB::LinkSource::of (source)), link,
                       existing);
    const std::lock_guard<std::mutex> lock (mMutex);
    if (mUnsynced.count (written.identity ()) == 0)
        mUnsynced.emplace (written.identity (), Unsynced{target.folder ().copy (), folder});
}

QOB::FileOutcome ProjectFolder::erase (const QOB::String<char>& path) const {
    const Resolution target = resolve (place_of (path), BeneathReach::HOLDER);
    refuse_outside (!target.is (Standing::OUTSIDE), QOB::FileSystemProc::parent_path (path));
    // Where the folder cannot be reached there is no file to erase.
    if (!target.is (Standing::HOLDER_REACHED))
        return QOB::FileOutcome ();
    const QOB::SweptFolder folder = write_into (target.folder ());
    const Resolution standing =
        QOB::resolve_beneath (mFolder, target.folder (), target.mName, BeneathReach::LOOK, false);
    switch (standing.mStanding) {
    case Standing::FILE:
    case Standing::LINK:
    case Standing::SPECIAL:
        return QOB::FolderFileProc::erase_file (folder, target.mName);
    // One may be there that the run cannot reach.
    case Standing::REFUSED:
        return standing.outcome ();
    // No file is there: a folder in the file's place stays, and a name too
    // long for the system names none.
    default:
        return QOB::FileOutcome ();
    }
}

void ProjectFolder::sync_filings () const {
    std::map<FileIdentity, Unsynced> pending;
    {
        const std::lock_guard<std::mutex> lock (mMutex);
        pending.swap (mUnsynced);
    }
    if (pending.empty ())
        return;
    // The filed files' bytes, which their writers did not sync, lie on the
    // file systems of the folders they were linked into (no link crosses
    // one), a file system mounted inside the project among them: one sync
    // of each, where one of each file would wait for the disk each time.
    // The project's own is synced through the project folder, any other
    // through the first folder filed into on it. The folders' syncs then
    // find their names on the disk already.
    struct stat project {};
    const bool project_known = ::fstat (mFolder.descriptor (), &project) == 0;
    std::map<dev_t, const Unsynced*> file_systems;
    for (const auto& [identity, folder] : pending)
        file_systems.emplace (identity.mDevice, &folder);
    for (const auto& [device, folder] : file_systems) {
        if (project_known && device == project.st_dev)
            check_file_synced (QOB::FolderFileProc::sync_file_system (mFolder), folder_name (mWorkingFolder));
        else
            check_file_synced (QOB::FolderFileProc::sync_file_system (folder->mFolder), folder->mPath);
    }
    for (const auto& [identity, folder] : pending)
        check_synced (QOB::FolderFileProc::sync_folder (folder.mFolder), folder.mPath);
}

// Gives name in folder, a regular file with other names, a copy of its own
// with the same bytes, which replaces it in one rename. path names it in
// the failure lines.
void ProjectFolder::give_own_copy (const QOB::PathHandle& folder, const std::string& name,
                                   const QOB::String<char>& path) const {
    const QOB::PathHandle source = QOB::FolderReads::open_for_reading (folder, name);
    struct stat status {};
    const FileOutcome opened =
        source.is_open () && ::fstat (source.descriptor (), &status) == 0 ? FileOutcome () : FileOutcome::failed ();
    // A link that took the name's place meanwhile is not followed.
    refuse_not_regular (opened.done () ? S_ISREG (status.st_mode) : opened.mError != ELOOP, path);
    check_read (opened, path);
    QOB::check_saved (QOB::FolderFileProc::save_copy (write_into (folder), name, source, status), path, status.st_size);
}

// Makes what stands at name in folder (status says what; path names it)
// safe for a library to write: a link that leads out of the project and a
// special file are refused, and so is a link inside where the name is an
// output alone, while a link inside is otherwise judged by its target,
// beneath the folder that holds it; a folder is refused unless it is kept;
// a regular file with more than one name gets a copy of its own.
void ProjectFolder::prepare_entry (const QOB::PathHandle& folder, const std::string& name, const struct stat& status,
                                   const QOB::String<char>& path, const bool& alone, const bool& folder_kept) const {
    if (S_ISDIR (status.st_mode)) {
        refuse_not_regular (folder_kept, path);
        return;
    }
    if (!S_ISLNK (status.st_mode)) {
        refuse_not_regular (S_ISREG (status.st_mode), path);
        if (status.st_nlink > 1)
            give_own_copy (folder, name, path);
        return;
    }
    // Where the link leads, and the folder that holds its file, so that
    // the file can be given its copy at its own place.
    const Resolution target = QOB::resolve_beneath (mFolder, folder, name, BeneathReach::LOOK);
    refuse_outside (!target.is (Standing::OUTSIDE), path);
    refuse_not_regular (!alone, path);
    switch (target.mStanding) {
    // What the library makes through a link that leads nowhere yet lies
    // inside (and a link gone meanwhile leads nowhere).
    case Standing::DANGLING_LINK:
        return;
    case Standing::NOTHING:
        refuse_not_regular (!target.mMissing.empty (), path);
        return;
    case Standing::FILE:
        if (target.mStat.st_nlink > 1)
            give_own_copy (target.folder (), target.mName, path);
        return;
    case Standing::REFUSED:
        check_reached (target.outcome (), path);
        break;
    default:
        refuse_not_regular (false, path);
    }
}

void ProjectFolder::prepare_output (const QOB::String<char>& path) const {
    const Resolution found = resolve (place_of (path), BeneathReach::LOOK, false);
    refuse_unreachable (found, path, QOB::FileSystemProc::parent_path (path));
    if (!found.is (Standing::NOTHING) && !found.mName.empty ())
        prepare_entry (found.folder (), found.mName, found.mStat, path, true, false);
}

void ProjectFolder::prepare_output_folder (const QOB::String<char>& folder, const OutputFolder& holds) const {
    const Resolution found = resolve (place_of (folder), BeneathReach::LOCATE);
    refuse_unreachable (found, folder, folder);
    // Nothing there yet, or a link that leads nowhere: what the library
    // makes there lies inside. A file there is the library's to refuse.
    if (!found.is (Standing::FOLDER))
        return;
    std::vector<std::string> names;
    check_reached (QOB::FolderReads::names_in (found.mEntry, names), folder);
    const std::string prefix = folder_text (folder);
    for (const std::string& i : names) {
        const QOB::String<char> path ((prefix + i).c_str ());
        struct stat status {};
        if (::fstatat (found.mEntry.descriptor (), i.c_str (), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            // Gone meanwhile: nothing to make safe.
            if (errno != ENOENT)
                check_reached (FileOutcome::failed (), path);
            continue;
        }
        prepare_entry (found.mEntry, i, status, path, false, holds == OutputFolder::FILES_AND_FOLDERS);
    }
}

QOB::int64 ProjectFolder::name_limit (const QOB::String<char>& folder) const {
    const Resolution found = resolve (place_of (folder), BeneathReach::LOCATE);
    refuse_unreachable (found, folder, folder);
    // Levels still to be made would be made on their nearest existing
    // level's file system.
    const QOB::PathHandle& asked = found.mEntry.is_open () ? found.mEntry : found.folder ();
    const long ret = asked.is_open () ? ::fpathconf (asked.descriptor (), _PC_NAME_MAX) : -1;
    return ret > 0 ? QOB::int64 (ret) : QOB::int64 (NAME_MAX);
}

} // namespace ZORV

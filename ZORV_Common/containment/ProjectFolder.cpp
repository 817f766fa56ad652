#include "containment/ProjectFolder.hpp"

#include "ConsistencyProc.hpp"
#include "containment/Refusals.hpp"
#include "containment/StaleTemporaries.hpp"

#include <cerrno>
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

// A link that loops holds no file.
bool loops (const FileOutcome& outcome) {
    return outcome.is (Kind::FAILED) && outcome.mError == ELOOP;
}

// Something stands at the path that is no regular file: a folder, a
// special file, or a link that loops or leads nowhere.
bool no_regular_file (const Resolution& resolution) {
    if (resolution.found ())
        return !S_ISREG (resolution.mStat.st_mode);
    return loops (resolution.mOutcome) || resolution.mThroughLink;
}

// Why nothing is at a path: its own name missing, or a folder on the way.
FileOutcome absent (const Resolution& resolution) {
    return resolution.found () ? FileOutcome::of (Kind::FAILED, EISDIR) : resolution.mOutcome;
}

// What an input found at path comes to: refused when it leads out of the
// project or is no regular file (a folder, a special file, a link that
// loops or leads nowhere), named with the system's reason where the system
// refused to reach it. False when nothing at all is there.
bool refuse_unusable_input (const Resolution& input, const QOB::String<char>& path) {
    refuse_outside (!input.mOutcome.is (Kind::OUTSIDE), path);
    refuse_not_regular (!no_regular_file (input), path);
    if (input.found ())
        return true;
    if (input.nothing_there ())
        return false;
    check_reached (input.mOutcome, path);
    return true;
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
      mFolder (QOB::PathHandle::open_folder (text_of (working_path))) {
    mOpenError = mFolder.is_open () ? 0 : errno;
}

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
    if (!place.mBelow || !mFolder.is_open ()) {
        Resolution ret;
        ret.mRoot = &mFolder;
        ret.mOutcome = place.mBelow ? FileOutcome::of (Kind::FAILED, mOpenError) : FileOutcome::of (Kind::OUTSIDE);
        return ret;
    }
    return QOB::resolve_beneath (mFolder, place.mRelative, reach, follow_last);
}

// Every write into a folder of the project comes through here first: the
// first one of the run in a folder clears the temporaries that nobody holds
// there any more.
FileIdentity ProjectFolder::write_into (const QOB::PathHandle& folder) const {
    struct stat status {};
    if (::fstat (folder.descriptor (), &status) != 0)
        return FileIdentity{};
    const FileIdentity ret = QOB::identity_of (status);
    {
        const std::lock_guard<std::mutex> lock (mMutex);
        if (!mSwept.insert (ret).second)
            return ret;
    }
    remove_stale_temporaries (folder);
    return ret;
}

bool ProjectFolder::anything_at (const QOB::String<char>& path) const {
    const Resolution found = resolve (place_of (path), BeneathReach::LOOK, false);
    // Something stands there that leads out: the operation that follows
    // refuses it.
    return found.found () || found.mOutcome.is (Kind::OUTSIDE);
}

bool ProjectFolder::has_file (const QOB::String<char>& path) const {
    return file_identity (path).has_value ();
}

std::optional<FileIdentity> ProjectFolder::file_identity (const QOB::String<char>& path) const {
    const Resolution found = resolve (place_of (path), BeneathReach::LOOK);
    if (!found.found () || S_ISDIR (found.mStat.st_mode))
        return std::nullopt;
    return found.identity ();
}

std::optional<QOB::String<char>> ProjectFolder::path_in_project (const QOB::String<char>& folder) const {
    const QOB::PathHandle opened = QOB::PathHandle::open_folder (text_of (folder));
    if (!mFolder.is_open () || !opened.is_open ())
        return std::nullopt;
    const std::optional<std::vector<std::string>> place = QOB::components_below (mFolder, opened);
    if (!place)
        return std::nullopt;
    std::string ret = mWorkingFolder;
    for (const std::string& i : *place)
        ret += i + "/";
    return QOB::String<char> (ret.c_str ());
}

void ProjectFolder::check_folder (const QOB::String<char>& folder) const {
    const Resolution found = resolve (place_of (folder), BeneathReach::LOOK);
    refuse_outside (!found.mOutcome.is (Kind::OUTSIDE), folder);
    if (!found.mOutcome.is (Kind::MISSING) && !found.nothing_there ())
        check_reached (found.mOutcome, folder);
}

std::optional<FileIdentity> ProjectFolder::check_output (const QOB::String<char>& path) const {
    const Resolution found = resolve (place_of (path), BeneathReach::LOOK, false);
    refuse_outside (!found.mOutcome.is (Kind::OUTSIDE), QOB::FileSystemProc::parent_path (path));
    // Nothing there yet, or levels still to be made; or the path names the
    // working folder itself, which no library writes as a file.
    if (found.nothing_there () || (found.found () && found.mName.empty ()))
        return std::nullopt;
    check_reached (found.mOutcome, path);
    refuse_not_regular (S_ISREG (found.mStat.st_mode), path);
    return found.identity ();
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
    refuse_missing (!file.nothing_there (), path);
    refuse_outside (!file.mOutcome.is (Kind::OUTSIDE), path);
    refuse_not_regular (!no_regular_file (file), path);
    check_read (file.mOutcome, path);
    QOB::Buffer<QOB::uint8> ret;
    check_read (QOB::FolderFileProc::load_file (file.mEntry, file.mStat, ret), path);
    return ret;
}

void ProjectFolder::make_folders (const QOB::String<char>& folder) const {
    const Resolution found = resolve (place_of (folder), BeneathReach::LOOK);
    refuse_outside (!found.mOutcome.is (Kind::OUTSIDE), folder);
    if (found.found ()) {
        QOB::check_folder_created (
            S_ISDIR (found.mStat.st_mode) ? FileOutcome () : FileOutcome::of (Kind::FAILED, EEXIST), folder);
        return;
    }
    if (!found.mOutcome.is (Kind::MISSING))
        QOB::check_folder_created (found.mOutcome, folder);
    // Each new level is made in the one above as it was opened, and opened
    // without following a link that appeared there meanwhile.
    QOB::PathHandle made;
    for (const std::string& i : found.mMissing) {
        const QOB::PathHandle& above = made.is_open () ? made : found.folder ();
        if (i == "..")
            QOB::check_folder_created (FileOutcome::of (Kind::FAILED, ENOENT), folder);
        write_into (above);
        QOB::PathHandle level = QOB::FolderFileProc::make_folder (above, i);
        if (!level.is_open ())
            QOB::check_folder_created (FileOutcome::failed (), folder);
        made = std::move (level);
    }
}

void ProjectFolder::save (const QOB::String<char>& path, const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& data) const {
    const Resolution target = resolve (place_of (path), BeneathReach::HOLDER);
    refuse_outside (!target.mOutcome.is (Kind::OUTSIDE), QOB::FileSystemProc::parent_path (path));
    if (!target.found () || target.mName.empty ())
        QOB::check_saved (absent (target), path, data.size ());
    sync_filings ();
    write_into (target.folder ());
    QOB::check_saved (QOB::FolderFileProc::save_file (target.folder (), target.mName, data), path, data.size ());
}

void ProjectFolder::relink (const QOB::String<char>& link, const QOB::String<char>& existing) const {
    relink (link, open_for_reading (existing), existing);
}

void ProjectFolder::relink (const QOB::String<char>& link, const Resolution& source,
                            const QOB::String<char>& existing) const {
    // The file that is checked is the file that is linked, however the
    // source is reached: the one open of it is both.
    refuse_outside (!source.mOutcome.is (Kind::OUTSIDE), existing);
    refuse_not_regular (!no_regular_file (source), existing);
    if (!source.found ())
        QOB::check_linked (source.mOutcome, link, existing);
    const Resolution target = resolve (place_of (link), BeneathReach::HOLDER);
    const QOB::String<char> folder = QOB::FileSystemProc::parent_path (link);
    refuse_outside (!target.mOutcome.is (Kind::OUTSIDE), folder);
    if (!target.found () || target.mName.empty ())
        QOB::check_linked (absent (target), link, existing);
    const FileIdentity written = write_into (target.folder ());
    QOB::check_linked (QOB::FolderFileProc::relink_file (target.folder (), target.mName, source), link, existing);
    const std::lock_guard<std::mutex> lock (mMutex);
    if (mUnsynced.count (written) == 0)
        mUnsynced.emplace (written, Unsynced{target.folder ().copy (), folder});
}

bool ProjectFolder::erase (const QOB::String<char>& path) const {
    const Resolution target = resolve (place_of (path), BeneathReach::HOLDER);
    refuse_outside (!target.mOutcome.is (Kind::OUTSIDE), QOB::FileSystemProc::parent_path (path));
    // Where the folder cannot be reached there is no file to erase.
    if (!target.found () || target.mName.empty ())
        return true;
    write_into (target.folder ());
    const FileOutcome erased = QOB::FolderFileProc::erase_file (target.folder (), target.mName);
    // A folder in the file's place is no file, and stays; a name too long
    // for the system names none.
    return erased.done () || erased.mError == EISDIR || erased.mError == ENAMETOOLONG || erased.mError == ENOTDIR;
}

void ProjectFolder::sync_filings () const {
    std::map<FileIdentity, Unsynced> pending;
    {
        const std::lock_guard<std::mutex> lock (mMutex);
        pending.swap (mUnsynced);
    }
    if (pending.empty ())
        return;
    // The filed files' bytes, which their writers did not sync: one sync of
    // the file system where one of each file would wait for the disk each
    // time. The folders' syncs then find their names on the disk already.
    check_file_synced (QOB::FolderFileProc::sync_file_system (mFolder), folder_name (mWorkingFolder));
    for (const auto& [identity, folder] : pending)
        check_synced (QOB::FolderFileProc::sync_folder (folder.mFolder), folder.mPath);
}

// Gives name in folder, a regular file with other names, a copy of its own
// with the same bytes, which replaces it in one rename. path names it in
// the failure lines.
void ProjectFolder::give_own_copy (const QOB::PathHandle& folder, const std::string& name,
                                   const QOB::String<char>& path) const {
    const QOB::PathHandle source = QOB::FolderFileProc::open_for_reading (folder, name);
    struct stat status {};
    const FileOutcome opened =
        source.is_open () && ::fstat (source.descriptor (), &status) == 0 ? FileOutcome () : FileOutcome::failed ();
    refuse_not_regular (opened.done () ? S_ISREG (status.st_mode) : !loops (opened), path);
    check_read (opened, path);
    write_into (folder);
    QOB::check_saved (QOB::FolderFileProc::save_copy (folder, name, source, status), path, status.st_size);
}

// Makes what stands at name in folder (status says what; path, at place in
// the project) safe for a library to write: a link that leads out of the
// project and a special file are refused, and so is a link inside where the
// name is an output alone, while a link inside is otherwise judged by its
// target; a folder is refused unless it is kept; a regular file with more
// than one name gets a copy of its own.
void ProjectFolder::prepare_entry (const QOB::PathHandle& folder, const std::string& name, const struct stat& status,
                                   const QOB::String<char>& path, const Place& place, const bool& alone,
                                   const bool& folder_kept) const {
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
    const Resolution target = resolve (place, BeneathReach::LOOK);
    refuse_outside (!target.mOutcome.is (Kind::OUTSIDE), path);
    refuse_not_regular (!alone, path);
    // What the library makes through a link that leads nowhere yet lies
    // inside.
    if (target.mOutcome.is (Kind::MISSING))
        return;
    if (!target.found () && !loops (target.mOutcome) && !target.nothing_there ())
        check_reached (target.mOutcome, path);
    refuse_not_regular (target.is_regular (), path);
    if (target.mStat.st_nlink > 1)
        give_own_copy (target.folder (), target.mName, path);
}

void ProjectFolder::prepare_output (const QOB::String<char>& path) const {
    const Place place = place_of (path);
    const Resolution found = resolve (place, BeneathReach::LOOK, false);
    refuse_outside (!found.mOutcome.is (Kind::OUTSIDE), QOB::FileSystemProc::parent_path (path));
    if (found.nothing_there ())
        return;
    check_reached (found.mOutcome, path);
    if (!found.mName.empty ())
        prepare_entry (found.folder (), found.mName, found.mStat, path, place, true, false);
}

void ProjectFolder::prepare_output_folder (const QOB::String<char>& folder, const OutputFolder& holds) const {
    const Place place = place_of (folder);
    const Resolution found = resolve (place, BeneathReach::LOCATE);
    refuse_outside (!found.mOutcome.is (Kind::OUTSIDE), folder);
    // Nothing there yet, or a link that leads nowhere: what the library
    // makes there lies inside.
    if (found.mOutcome.is (Kind::MISSING) || found.nothing_there ())
        return;
    check_reached (found.mOutcome, folder);
    if (!S_ISDIR (found.mStat.st_mode))
        return;
    std::vector<std::string> names;
    check_reached (QOB::FolderFileProc::names_in (found.mEntry, names), folder);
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
        prepare_entry (found.mEntry, i, status, path, place.below (i), false, holds == OutputFolder::FILES_AND_FOLDERS);
    }
}

} // namespace ZORV

#include "containment/ProjectFolder.hpp"

#include "ConsistencyProc.hpp"
#include "containment/StaleTemporaries.hpp"
#include "frame/ByteView.hpp"

#include "qob_debugger.hpp"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ZORV {

namespace {

using QOB::BeneathOpen;
using QOB::BeneathResolution;
using QOB::FileOutcome;
using Outcome = QOB::BeneathResolution::Outcome;

bool stat_at (const QOB::PathHandle& folder, const std::string& name, struct stat& out) {
    return ::fstatat (folder.descriptor (), name.c_str (), &out, AT_SYMLINK_NOFOLLOW) == 0;
}

bool is_kind (const QOB::PathHandle& entry, const mode_t& kind) {
    struct stat r1x {};
    return ::fstat (entry.descriptor (), &r1x) == 0 && (r1x.st_mode & S_IFMT) == kind;
}

// ---- the words of every refusal and failure, said once

void refuse_path (const bool& accepted, const QOB::Plain<char>& problem, const QOB::String<char>& path) {
    if (accepted)
        return;
    QOB::console_blank_print ();
    QOB::console_error (problem, path);
}

void refuse_outside (const bool& inside_the_project, const QOB::String<char>& path) {
    refuse_path (inside_the_project, "outside the project : ", path);
    dynamic_assert (inside_the_project);
}

void refuse_outside (const BeneathResolution& resolution, const QOB::String<char>& path) {
    refuse_outside (resolution.mOutcome != Outcome::OUTSIDE, path);
}

void refuse_not_regular (const bool& regular_file, const QOB::String<char>& path) {
    refuse_path (regular_file, "not a regular file : ", path);
    dynamic_assert (regular_file);
}

void fail_save (const FileOutcome& outcome, const QOB::String<char>& path) {
    if (outcome.mKind == FileOutcome::Kind::NOT_SYNCED)
        QOB::console_error ("file saved, folder not synced : ", path, " : ", QOB::reason_of (outcome));
    else if (!outcome.done ())
        QOB::console_error ("file not saved : ", path, " : ", QOB::reason_of (outcome));
    const bool file_saved = outcome.done ();
    dynamic_assert (file_saved);
}

void fail_link (const FileOutcome& outcome, const QOB::String<char>& link, const QOB::String<char>& existing) {
    if (!outcome.done ())
        QOB::console_error ("hard link failed : ", link, " -> ", existing, " : ", QOB::reason_of (outcome));
    const bool file_linked = outcome.done ();
    dynamic_assert (file_linked);
}

void fail_read (const FileOutcome& outcome, const QOB::String<char>& path) {
    refuse_not_regular (outcome.mKind != FileOutcome::Kind::NOT_REGULAR, path);
    if (!outcome.done ()) {
        QOB::console_blank_print ();
        QOB::console_error ("file not read : ", path, " : ", QOB::reason_of (outcome));
    }
    const bool file_read = outcome.done ();
    dynamic_assert (file_read);
}

// What an input path resolved to: refused when it leads out of the project
// or is no regular file. What cannot be resolved is no file either (a link
// inside that leads nowhere, a loop of links), while nothing at all is no
// refusal.
void refuse_unusable_input (const BeneathResolution& resolution, const bool& anything_there,
                            const QOB::String<char>& path) {
    refuse_outside (resolution, path);
    if (resolution.mOutcome == Outcome::FOUND)
        refuse_not_regular (is_kind (resolution.mEntry, S_IFREG), path);
    else
        refuse_not_regular (!anything_there, path);
}

// Gives name in folder, a regular file with other names, a copy of its own
// with the same bytes, which replaces it in one rename. path names it in
// the failure lines.
void give_own_copy (const QOB::PathHandle& folder, const std::string& name, const QOB::String<char>& path) {
    const QOB::PathHandle r1x = QOB::FolderFileProc::open_for_reading (folder, name);
    QOB::Buffer<QOB::uint8> r2x;
    const FileOutcome r3x =
        r1x.exist ()
            ? QOB::FolderFileProc::load_file (r1x, r2x)
            : FileOutcome::of (errno == ELOOP ? FileOutcome::Kind::NOT_REGULAR : FileOutcome::Kind::FAILED, errno);
    fail_read (r3x, path);
    fail_save (QOB::FolderFileProc::save_file (folder, name, byte_view (r2x)), path);
}

// path with one separator at its end.
std::string folder_text (const QOB::String<char>& path) {
    const std::string ret = text_of (path);
    return ret.empty () || ret.back () == '/' ? ret : ret + "/";
}

} // namespace

bool OpenedFile::found_file () const {
    switch (mKind) {
    case Kind::MISSING:
        return false;
    case Kind::NOT_REGULAR:
        // A link that leads nowhere or loops holds nothing; a folder is no
        // file.
        return mFile.exist () && !is_kind (mFile, S_IFDIR);
    default:
        return true;
    }
}

// A path's place in the project.
struct ProjectFolder::Place {
    // False when the path does not begin with the working path, so it names
    // no place in the project.
    bool mBelow = false;
    std::string mRelative;

    Place below (const std::string& name) const { return Place{mBelow, mRelative + "/" + name}; }
};

// The folder of a file's place resolved beneath the project, and the file's
// name in it.
struct ProjectFolder::Slot {
    BeneathResolution mFolder;
    std::string mName;
};

ProjectFolder::ProjectFolder (const QOB::String<char>& working_path) : mWorkingPath (working_path) {
    const std::string r1x = text_of (working_path);
    mFolder = QOB::PathHandle (::open (r1x.empty () ? "." : r1x.c_str (), O_PATH | O_DIRECTORY | O_CLOEXEC));
    mOpenError = mFolder.exist () ? 0 : errno;
}

ProjectFolder::Place ProjectFolder::place_of (const QOB::String<char>& path) const {
    Place ret;
    // The working path ends with its separator (one is added where a caller
    // left it out); the folder itself may be named without it.
    const std::string r1x = folder_text (mWorkingPath);
    const std::string r2x = text_of (path);
    const std::string r3x = r1x.size () > 1 ? r1x.substr (0, r1x.size () - 1) : r1x;
    if (!r1x.empty () && r2x.compare (0, r1x.size (), r1x) == 0) {
        ret.mBelow = true;
        ret.mRelative = r2x.substr (r1x.size ());
    } else if (!r1x.empty () && r2x == r3x) {
        ret.mBelow = true;
    }
    return ret;
}

BeneathResolution ProjectFolder::resolve (const Place& place, const BeneathOpen& open) const {
    if (!place.mBelow)
        return BeneathResolution::of (Outcome::OUTSIDE);
    if (!mFolder.exist ())
        return BeneathResolution::of (Outcome::FAILED, mOpenError);
    return QOB::resolve_beneath (mFolder, place.mRelative, open);
}

ProjectFolder::Slot ProjectFolder::slot_of (const Place& place) const {
    Slot ret;
    std::vector<std::string> r1x = QOB::relative_components (place.mRelative);
    if (!place.mBelow || r1x.empty () || r1x.back () == "..") {
        // The project folder itself, or a folder above a file's place.
        ret.mFolder = BeneathResolution::of (place.mBelow ? Outcome::FAILED : Outcome::OUTSIDE, EISDIR);
        return ret;
    }
    ret.mName = r1x.back ();
    r1x.pop_back ();
    Place r2x{true, std::string ()};
    for (const std::string& i : r1x)
        r2x.mRelative += i + "/";
    // A file in the folder's place fails the operation at the name, with
    // its own reason.
    ret.mFolder = resolve (r2x, BeneathOpen::LOCATE);
    if (ret.mFolder.mOutcome == Outcome::MISSING)
        ret.mFolder = BeneathResolution::of (Outcome::FAILED, ENOENT);
    return ret;
}

void ProjectFolder::sweep_once (const QOB::PathHandle& folder) const {
    struct stat r1x {};
    if (::fstat (folder.descriptor (), &r1x) != 0)
        return;
    {
        const std::lock_guard<std::mutex> r2x (mMutex);
        if (!mSwept.insert ({r1x.st_dev, r1x.st_ino}).second)
            return;
    }
    remove_stale_temporaries (folder);
}

// The folder of path, which the module writes: refused when it leads out of
// the project (naming the folder as path's parent), "file not saved : " with
// the reason when it cannot be reached.
const QOB::PathHandle& ProjectFolder::folder_to_write (Slot& slot, const QOB::String<char>& path) const {
    refuse_outside (slot.mFolder, QOB::FileSystemProc::parent_path (path));
    if (slot.mFolder.mOutcome != Outcome::FOUND)
        fail_save (FileOutcome::of (FileOutcome::Kind::FAILED, slot.mFolder.mError), path);
    sweep_once (slot.mFolder.mEntry);
    return slot.mFolder.mEntry;
}

bool ProjectFolder::exists (const QOB::String<char>& path) const {
    const Place r0x = place_of (path);
    const Slot r1x = slot_of (r0x);
    struct stat r2x {};
    // Something stands there that leads out: the operation that follows
    // refuses it.
    if (r1x.mFolder.mOutcome == Outcome::OUTSIDE)
        return true;
    // No folder holds it: it is the project folder itself, or nothing.
    if (r1x.mFolder.mOutcome != Outcome::FOUND)
        return resolve (r0x, BeneathOpen::LOCATE).mOutcome == Outcome::FOUND;
    return stat_at (r1x.mFolder.mEntry, r1x.mName, r2x);
}

std::optional<QOB::String<char>> ProjectFolder::path_in_project (const QOB::String<char>& folder) const {
    const std::string folder_path = text_of (folder);
    const QOB::PathHandle opened (
        ::open (folder_path.empty () ? "." : folder_path.c_str (), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!mFolder.exist () || !opened.exist ())
        return std::nullopt;
    const std::optional<std::vector<std::string>> place = QOB::components_below (mFolder, opened);
    if (!place)
        return std::nullopt;
    std::string ret = folder_text (mWorkingPath);
    for (const std::string& i : *place)
        ret += i + "/";
    return QOB::String<char> (ret.c_str ());
}

bool ProjectFolder::find_file (const QOB::String<char>& path) const {
    FileIdentity r1x;
    return identity_of (path, r1x);
}

bool ProjectFolder::identity_of (const QOB::String<char>& path, FileIdentity& identity) const {
    const BeneathResolution r1x = resolve (place_of (path), BeneathOpen::LOCATE);
    struct stat r2x {};
    if (r1x.mOutcome != Outcome::FOUND || ::fstat (r1x.mEntry.descriptor (), &r2x) != 0 || S_ISDIR (r2x.st_mode))
        return false;
    identity = {std::uint64_t (r2x.st_dev), std::uint64_t (r2x.st_ino)};
    return true;
}

void ProjectFolder::check_folder (const QOB::String<char>& folder) const {
    refuse_outside (resolve (place_of (folder), BeneathOpen::LOCATE), folder);
}

void ProjectFolder::check_output (const QOB::String<char>& path) const {
    const Slot r1x = slot_of (place_of (path));
    refuse_outside (r1x.mFolder, QOB::FileSystemProc::parent_path (path));
    if (r1x.mFolder.mOutcome != Outcome::FOUND)
        return;
    struct stat r2x {};
    refuse_not_regular (!stat_at (r1x.mFolder.mEntry, r1x.mName, r2x) || S_ISREG (r2x.st_mode), path);
}

void ProjectFolder::check_input (const QOB::String<char>& path) const {
    const BeneathResolution r1x = resolve (place_of (path), BeneathOpen::LOCATE);
    refuse_unusable_input (r1x, r1x.mOutcome != Outcome::FOUND && exists (path), path);
}

void ProjectFolder::require_input (const QOB::String<char>& path) const {
    if (!exists (path)) {
        ConsistencyProc::report_missing_file (path);
        dynamic_assert (false);
    }
    check_input (path);
}

void ProjectFolder::check_named_input (const QOB::String<char>& relative) const {
    if (!relative.empty ())
        check_input (mWorkingPath + relative);
}

OpenedFile ProjectFolder::open_for_reading (const QOB::String<char>& path) const {
    using Kind = OpenedFile::Kind;
    BeneathResolution r1x = resolve (place_of (path), BeneathOpen::READ);
    OpenedFile ret;
    ret.mError = r1x.mError;
    switch (r1x.mOutcome) {
    case Outcome::FOUND:
        ret.mKind = is_kind (r1x.mEntry, S_IFREG) ? Kind::FILE : Kind::NOT_REGULAR;
        ret.mFile = std::move (r1x.mEntry);
        return ret;
    case Outcome::OUTSIDE:
        ret.mKind = Kind::OUTSIDE;
        return ret;
    case Outcome::MISSING:
        // A link there that leads nowhere is no file either.
        ret.mKind = exists (path) ? Kind::NOT_REGULAR : Kind::MISSING;
        return ret;
    case Outcome::FAILED:
        break;
    }
    if (r1x.mError == ELOOP)
        ret.mKind = Kind::NOT_REGULAR;
    else if (r1x.mError == ENOENT || r1x.mError == ENOTDIR || r1x.mError == ENAMETOOLONG)
        ret.mKind = Kind::MISSING;
    else
        ret.mKind = Kind::FAILED;
    return ret;
}

QOB::Buffer<QOB::uint8> ProjectFolder::load (const QOB::String<char>& path) const {
    return load (open_for_reading (path), path);
}

QOB::Buffer<QOB::uint8> ProjectFolder::load (const OpenedFile& file, const QOB::String<char>& path) {
    using Kind = OpenedFile::Kind;
    const bool file_found = file.mKind != Kind::MISSING;
    if (!file_found)
        ConsistencyProc::report_missing_file (path);
    dynamic_assert (file_found);
    refuse_outside (file.mKind != Kind::OUTSIDE, path);
    QOB::Buffer<QOB::uint8> ret;
    FileOutcome r1x = FileOutcome::of (FileOutcome::Kind::NOT_REGULAR);
    if (file.mKind == Kind::FAILED)
        r1x = FileOutcome::of (FileOutcome::Kind::FAILED, file.mError);
    if (file.mKind == Kind::FILE)
        r1x = QOB::FolderFileProc::load_file (file.mFile, ret);
    fail_read (r1x, path);
    return ret;
}

void ProjectFolder::make_folders (const QOB::String<char>& folder) const {
    BeneathResolution r1x = resolve (place_of (folder), BeneathOpen::LOCATE);
    refuse_outside (r1x, folder);
    int r2x = 0;
    if (r1x.mOutcome == Outcome::FOUND && !is_kind (r1x.mEntry, S_IFDIR))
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
    const bool folder_created = r2x == 0;
    if (!folder_created)
        QOB::console_error ("folder not created : ", folder, " : ", QOB::reason_of (r2x));
    dynamic_assert (folder_created);
}

void ProjectFolder::save (const QOB::String<char>& path, const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& data) const {
    Slot r1x = slot_of (place_of (path));
    const QOB::PathHandle& r2x = folder_to_write (r1x, path);
    fail_save (QOB::FolderFileProc::save_file (r2x, r1x.mName, data), path);
}

void ProjectFolder::relink (const QOB::String<char>& link, const QOB::String<char>& existing) const {
    relink (link, open_for_reading (existing), existing);
}

void ProjectFolder::relink (const QOB::String<char>& link, const OpenedFile& r1x,
                            const QOB::String<char>& existing) const {
    // The file that is checked is the file that is linked, however the
    // source is reached: the one open of it is both.
    refuse_outside (r1x.mKind != OpenedFile::Kind::OUTSIDE, existing);
    refuse_not_regular (r1x.mKind != OpenedFile::Kind::NOT_REGULAR, existing);
    if (r1x.mKind != OpenedFile::Kind::FILE)
        fail_link (
            FileOutcome::of (FileOutcome::Kind::FAILED, r1x.mKind == OpenedFile::Kind::MISSING ? ENOENT : r1x.mError),
            link, existing);
    Slot r2x = slot_of (place_of (link));
    refuse_outside (r2x.mFolder, QOB::FileSystemProc::parent_path (link));
    if (r2x.mFolder.mOutcome != Outcome::FOUND)
        fail_link (FileOutcome::of (FileOutcome::Kind::FAILED, r2x.mFolder.mError), link, existing);
    sweep_once (r2x.mFolder.mEntry);
    fail_link (QOB::FolderFileProc::relink_file (r2x.mFolder.mEntry, r2x.mName, r1x.mFile), link, existing);
}

void ProjectFolder::erase (const QOB::String<char>& path) const {
    const Slot r1x = slot_of (place_of (path));
    refuse_outside (r1x.mFolder, QOB::FileSystemProc::parent_path (path));
    // Where the folder cannot be reached there is nothing to erase.
    if (r1x.mFolder.mOutcome != Outcome::FOUND)
        return;
    sweep_once (r1x.mFolder.mEntry);
    QOB::FolderFileProc::erase_file (r1x.mFolder.mEntry, r1x.mName);
}

// Makes what stands at name in folder (path, at place in the project) safe
// for a library to write: a link that leads out of the project and a
// special file are refused, and so is a link inside where links_refused,
// while one inside is otherwise judged by its target; a regular file with
// more than one name gets a copy of its own. Folders are left to the
// library.
void ProjectFolder::prepare_entry (const QOB::PathHandle& folder, const std::string& name,
                                   const QOB::String<char>& path, const Place& place, const bool& links_refused) const {
    struct stat r1x {};
    if (!stat_at (folder, name, r1x) || S_ISDIR (r1x.st_mode))
        return;
    if (!S_ISLNK (r1x.st_mode)) {
        refuse_not_regular (S_ISREG (r1x.st_mode), path);
        if (r1x.st_nlink > 1)
            give_own_copy (folder, name, path);
        return;
    }
    // The walk tells where the link's file stands, so that the file can be
    // given its copy at its own place.
    const BeneathResolution r2x = place.mBelow && mFolder.exist () ? QOB::walk_beneath (mFolder, place.mRelative)
                                                                   : BeneathResolution::of (Outcome::OUTSIDE);
    refuse_outside (r2x, path);
    refuse_not_regular (!links_refused, path);
    // What the library makes through a link that leads nowhere yet lies
    // inside.
    if (r2x.mOutcome == Outcome::MISSING)
        return;
    struct stat r3x {};
    const bool regular_file =
        r2x.mOutcome == Outcome::FOUND && ::fstat (r2x.mEntry.descriptor (), &r3x) == 0 && S_ISREG (r3x.st_mode);
    refuse_not_regular (regular_file, path);
    if (r3x.st_nlink > 1)
        give_own_copy (r2x.mFolder, r2x.mName, path);
}

void ProjectFolder::prepare_output (const QOB::String<char>& path) const {
    const Place r1x = place_of (path);
    const Slot r2x = slot_of (r1x);
    refuse_outside (r2x.mFolder, QOB::FileSystemProc::parent_path (path));
    if (r2x.mFolder.mOutcome == Outcome::FOUND)
        prepare_entry (r2x.mFolder.mEntry, r2x.mName, path, r1x, true);
}

void ProjectFolder::prepare_output_folder (const QOB::String<char>& folder) const {
    const Place r1x = place_of (folder);
    const BeneathResolution r2x = resolve (r1x, BeneathOpen::LOCATE);
    refuse_outside (r2x, folder);
    if (r2x.mOutcome != Outcome::FOUND || !is_kind (r2x.mEntry, S_IFDIR))
        return;
    const std::string r3x = folder_text (folder);
    for (const std::string& i : QOB::FolderFileProc::names_in (r2x.mEntry))
        prepare_entry (r2x.mEntry, i, QOB::String<char> ((r3x + i).c_str ()), r1x.below (i), false);
}

} // namespace ZORV

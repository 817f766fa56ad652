#pragma once

// ProjectFolder: the project folder of one run, opened when the run starts
// and handed to every check, read and file operation of that run. The
// folder comes from outside, so it may hold links that lead out of it or
// special files in a file's place, and it may be moved or changed while a
// step runs; what the run does stays in the folder it opened, whatever
// stands at the working path's text afterwards. A host runs many steps and
// projects in one process, so nothing of it outlives the run.
//
// Every path is resolved beneath the folder when it is used, in one pass
// that gives the folder holding its last name, the name, and what stands
// there or that nothing does: relative links that stay inside are
// followed, while a ".." above the folder, a link that leads out of it and
// an absolute link (whose meaning would depend on where the project lies)
// are refused, a dangling link being judged by where it points. An
// operation acts on the last name relative to the folder that holds it, as
// it was resolved, never following a link there. No answer of a check is
// kept: each check and each operation resolves anew, and each read is one
// open whose checks are made on what it opened. Every write of the module
// into a folder of the project goes through one place, which clears the
// temporary names that ended runs left in that folder the first time the
// run writes there.
//
// Paths are given as the step composes them, the working path followed by
// the place in the project, since that is the text every failure names.
// Refusals and failures are those of containment/Refusals.hpp and of the
// foundation's file failures.

#include "qob_filesystem.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace ZORV {

using FileIdentity = QOB::FileIdentity;

class ProjectFolder {
public:
    // Opens the folder at working_path (ending with a separator) as it
    // stands now. A folder that cannot be opened holds nothing: reads find
    // their files missing, and writes fail with the reason.
    explicit ProjectFolder (const QOB::String<char>& working_path);

    ProjectFolder (const ProjectFolder&) = delete;
    ProjectFolder& operator= (const ProjectFolder&) = delete;

    const QOB::String<char>& working_path () const { return mWorkingPath; }

    // ---- what stands at a path; nothing is opened for reading

    // Whether anything at all stands at the path's own name, a link that
    // leads nowhere included (and one that leads out, for the refusal of
    // the operation that follows).
    bool anything_at (const QOB::String<char>& path) const;

    // Whether the path resolves inside the project to a file, not a folder.
    bool has_file (const QOB::String<char>& path) const;

    // The identity of the file, not a folder, that the path resolves to
    // inside the project; nothing when there is none.
    std::optional<FileIdentity> file_identity (const QOB::String<char>& path) const;

    // Where a folder named from outside the project (the current
    // directory, the executable's folder), held open, lies: inside the
    // project, with its path there (the working path and its place, ending
    // with a separator); elsewhere; or it cannot be told. Judged by
    // identity, never by the folder's text.
    struct FolderInProject {
        QOB::FolderPlace::Answer mAnswer;
        QOB::String<char> mPath;
    };

    FolderInProject folder_in_project (const QOB::PathHandle& folder) const;

    // ---- checks before a library or script is handed a path

    // The folder lies inside the project: the levels that exist, and every
    // link on the way, resolved beneath it; levels still to be made lie
    // where the nearest existing one does.
    void check_folder (const QOB::String<char>& folder) const;

    // An output that a library or script writes: its folder lies inside the
    // project, and nothing but a regular file stands at the path (a symbolic
    // link or a folder there is refused). The identity of the file that
    // stands there, if one does.
    std::optional<FileIdentity> check_output (const QOB::String<char>& path) const;

    // An input that a library or script reads: when anything is at the
    // path, it resolves inside the project to a regular file, whose
    // identity is given. The file is never opened for reading, so the check
    // never blocks.
    std::optional<FileIdentity> check_input (const QOB::String<char>& path) const;

    // The same for an input that must be there: a missing one logs
    // "missing file : " and fails.
    void require_input (const QOB::String<char>& path) const;

    // check_input of an input that a project file names relative to the
    // working folder; an empty name names the working folder itself, which
    // a library gets as it is, and is not checked.
    std::optional<FileIdentity> check_named_input (const QOB::String<char>& relative) const;

    // ---- reads: one open beneath the folder each

    // The file at path, opened for reading, or why not; nothing is logged.
    QOB::Resolution open_for_reading (const QOB::String<char>& path) const;

    // The whole file. A missing one logs "missing file : ", one that leads
    // out or is no regular file is refused, and one that cannot be read
    // logs "file not read : " with the reason; then the load fails.
    QOB::Buffer<QOB::uint8> load (const QOB::String<char>& path) const;

    // The whole file that was opened at path, failing as load does.
    static QOB::Buffer<QOB::uint8> load (const QOB::Resolution& file, const QOB::String<char>& path);

    // Whether a reader of an optional file finds none where it opened one:
    // nothing, a folder, a loop of links or a link that leads nowhere.
    // What leads out of the project or cannot be reached is a file to
    // refuse, which load does.
    static bool holds_no_file (const QOB::Resolution& opened);

    // ---- the module's own operations, each resolved when it acts

    // Creates the folder and its missing levels, each made in the one above
    // as that was opened; "folder not created : " with the reason fails.
    void make_folders (const QOB::String<char>& folder) const;

    // Replaces the file whole; "file not saved : " with the reason fails.
    // The filings made before it are synced first, so that a manifest never
    // lists a result whose name or bytes are not on the disk.
    void save (const QOB::String<char>& path, const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& data) const;

    // link becomes a hard link to the regular file that existing resolves
    // to, never to a link itself, replacing what stood there in one rename;
    // "hard link failed : " with both paths and the reason fails.
    void relink (const QOB::String<char>& link, const QOB::String<char>& existing) const;

    // The same for the file at existing that was opened already.
    void relink (const QOB::String<char>& link, const QOB::Resolution& source, const QOB::String<char>& existing) const;

    // Deletes the file: done when no file stands at the path afterwards (a
    // missing one counts, and so does a folder, which stays); the system's
    // reason when it refused to delete it, or to look at what stands there.
    QOB::FileOutcome erase (const QOB::String<char>& path) const;

    // Where results were filed since the last sync: syncs each file system
    // that results were linked into once (told by device, so that one
    // mounted inside the project is synced too), which puts the bytes that
    // libraries and scripts wrote without a sync on the disk ("file not
    // synced : " with the project folder, or for another file system the
    // folder filed into that it was synced through, and the reason fails),
    // then each folder that results were linked into, once ("folder not
    // synced : " with the reason fails). A save does it first, and the
    // frame when a run ends.
    void sync_filings () const;

    // ---- outputs a native library or script writes

    // Right before the call that writes path: its folder lies inside the
    // project; a link there is refused (as leading outside the project when
    // it does), and so is a folder or a special file; a regular file there
    // that has other names (a delivered copy in results/, a file the project
    // was copied with) is first given a copy of its own with the same bytes,
    // so that no other name of it changes when the library rewrites it.
    void prepare_output (const QOB::String<char>& path) const;

    // What a folder handed over for output holds besides files.
    enum class OutputFolder {
        // Files only, which the library writes: a folder in it stands where
        // the library writes a file, and is refused.
        FILES,
        // Folders of their own too (the step's, the library's), which are
        // left as they are.
        FILES_AND_FOLDERS,
    };

    // The same for everything that stands in a folder handed over for
    // output, where a link is judged by what it leads to: one that leads
    // out is refused as outside; one that loops, or leads to a special file
    // or a folder, is refused as no regular file; one whose file has other
    // names gives that file a copy of its own; one that leads nowhere yet
    // stays, since what the library makes through it lies inside. A folder
    // in it is refused or left, as holds says. A folder that cannot be
    // entered or listed is named with the reason.
    void prepare_output_folder (const QOB::String<char>& folder, const OutputFolder& holds) const;

    // ---- what the file system of a folder takes

    // The longest file name, in bytes, that the folder's file system takes,
    // asked of the folder as it resolves beneath the project (of its nearest
    // existing level where levels are still to be made), never of the
    // path's text; 255 when the system cannot tell. The folder is checked
    // first, as check_folder checks it.
    QOB::int64 name_limit (const QOB::String<char>& folder) const;

private:
    struct Place;

    // A folder that results were linked into, not yet synced.
    struct Unsynced {
        QOB::PathHandle mFolder;
        QOB::String<char> mPath;
    };

    Place place_of (const QOB::String<char>& path) const;
    QOB::Resolution resolve (const Place& place, const QOB::BeneathReach& reach, const bool& follow_last = true) const;
    QOB::SweptFolder write_into (const QOB::PathHandle& folder) const;
    // The swept folder refers to the handle, which must outlive it.
    QOB::SweptFolder write_into (const QOB::PathHandle&&) const = delete;
    void prepare_entry (const QOB::PathHandle& folder, const std::string& name, const struct stat& status,
                        const QOB::String<char>& path, const bool& alone, const bool& folder_kept) const;
    void give_own_copy (const QOB::PathHandle& folder, const std::string& name, const QOB::String<char>& path) const;

    QOB::String<char> mWorkingPath;
    // The working path as text, with one separator at its end.
    std::string mWorkingFolder;
    QOB::PathHandle mFolder;
    // Why the folder could not be opened.
    int mOpenError = 0;
    // Clears each folder of this run of ended runs' temporaries, the first
    // time the run writes there.
    mutable QOB::FolderSweep mSweep;
    mutable std::mutex mMutex;
    mutable std::map<FileIdentity, Unsynced> mUnsynced;
};

} // namespace ZORV

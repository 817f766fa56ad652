#pragma once

// ProjectFolder: the project folder of one run, opened when the run starts
// and handed to every check, read and file operation of that run. The
// folder comes from outside, so it may hold links that lead out of it or
// special files in a file's place, and it may be moved or changed while a
// step runs; what the run does stays in the folder it opened, whatever
// stands at the working path's text afterwards. A host runs many steps and
// projects in one process, so nothing of it outlives the run.
//
// Every path is resolved beneath the folder when it is used: relative
// links that stay inside are followed, while a ".." above the folder, a
// link that leads out of it and an absolute link (whose meaning would
// depend on where the project lies) are refused, a dangling link being
// judged by where it points. An operation acts on the last component
// relative to its folder as it was resolved, never following a link there.
// No answer of a check is kept: each check and each operation resolves
// anew, and each read is one open whose checks are made on what it opened.
//
// Paths are given as the step composes them, the working path followed by
// the place in the project, since that is the text every failure names. A
// refusal logs an empty PRINT line and ERROR "outside the project : " or
// "not a regular file : " with the path, then fails.

#include "qob_filesystem.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>

namespace ZORV {

// A file as the system knows it: its device and inode.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// A project file opened for reading, or why it was not.
struct OpenedFile {
    enum class Kind {
        // mFile holds the regular file, open for reading.
        FILE,
        // Nothing is there (nor can be: a folder on the way is a file, or
        // the name is too long).
        MISSING,
        OUTSIDE,
        // A folder, a special file, or a link that loops or leads nowhere.
        NOT_REGULAR,
        // The system refused the open, for mError.
        FAILED,
    };

    Kind mKind = Kind::FAILED;
    int mError = 0;
    QOB::PathHandle mFile;

    // Whether a file, not a folder, is there: what a step asks before it
    // reads an optional file, answered by this open. One that leads out, or
    // that cannot be read, is there for the refusal that follows.
    bool found_file () const;
};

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

    // Anything at all, a link that leads nowhere included.
    bool exists (const QOB::String<char>& path) const;

    // A file, not a folder, that the path resolves to inside the project.
    bool find_file (const QOB::String<char>& path) const;

    // The file the path resolves to inside the project; false when there
    // is none, or it is a folder.
    bool identity_of (const QOB::String<char>& path, FileIdentity& identity) const;

    // The path in the project of a folder named from outside it (the
    // current directory, the executable's folder), when that folder is the
    // project folder or lies inside it: the working path and its place,
    // ending with a separator. Judged by identity, never by the folder's
    // text; nothing when it lies elsewhere.
    std::optional<QOB::String<char>> path_in_project (const QOB::String<char>& folder) const;

    // ---- checks before a library or script is handed a path

    // The folder lies inside the project: the levels that exist, and every
    // link on the way, resolved beneath it; levels still to be made lie
    // where the nearest existing one does.
    void check_folder (const QOB::String<char>& folder) const;

    // An output that a library or script writes: its folder lies inside the
    // project, and nothing but a regular file stands at the path (a symbolic
    // link there is refused).
    void check_output (const QOB::String<char>& path) const;

    // An input that a library or script reads: when anything is at the
    // path, it resolves inside the project to a regular file. The file is
    // never opened for reading, so the check never blocks.
    void check_input (const QOB::String<char>& path) const;

    // The same for an input that must be there: a missing one logs
    // "missing file : " and fails.
    void require_input (const QOB::String<char>& path) const;

    // check_input of an input that a project file names relative to the
    // working folder; an empty name names the working folder itself, which
    // a library gets as it is, and is not checked.
    void check_named_input (const QOB::String<char>& relative) const;

    // ---- reads: one open beneath the folder each

    // The file at path, opened for reading without waiting, or why not;
    // nothing is logged.
    OpenedFile open_for_reading (const QOB::String<char>& path) const;

    // The whole file. A missing one logs "missing file : ", one that leads
    // out or is no regular file is refused, and one that cannot be read
    // logs "file not read : " with the reason; then the load fails.
    QOB::Buffer<QOB::uint8> load (const QOB::String<char>& path) const;

    // The whole file that was opened, failing as load does.
    static QOB::Buffer<QOB::uint8> load (const OpenedFile& file, const QOB::String<char>& path);

    // ---- the module's own operations, each resolved when it acts; the
    // first write into a folder clears the temporary names that ended runs
    // left there

    // Creates the folder and its missing levels, each made in the one above
    // as that was opened; "folder not created : " with the reason fails.
    void make_folders (const QOB::String<char>& folder) const;

    // Replaces the file whole; "file not saved : " with the reason fails.
    void save (const QOB::String<char>& path, const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& data) const;

    // link becomes a hard link to the regular file that existing resolves
    // to, never to a link itself, replacing what stood there in one rename;
    // "hard link failed : " with both paths and the reason fails.
    void relink (const QOB::String<char>& link, const QOB::String<char>& existing) const;

    // The same for the file at existing that was opened already.
    void relink (const QOB::String<char>& link, const OpenedFile& file, const QOB::String<char>& existing) const;

    // Deletes the file; a missing one is no error, nor is one that cannot
    // be deleted (callers that must know look again).
    void erase (const QOB::String<char>& path) const;

    // ---- outputs a native library or script writes

    // Right before the call that writes path: its folder lies inside the
    // project; a link there is refused (as leading outside the project when
    // it does), and so is a special file; a regular file there that has
    // other names (a delivered copy in results/, a file the project was
    // copied with) is first given a copy of its own with the same bytes, so
    // that no other name of it changes when the library rewrites it. A
    // folder there is left to the library.
    void prepare_output (const QOB::String<char>& path) const;

    // The same for everything that stands in a folder handed over for
    // output, where a link is judged by what it leads to: one that leads
    // out is refused as outside; one that loops, or leads to a special file
    // or a folder, is refused as no regular file; one whose file has other
    // names gives that file a copy of its own; one that leads nowhere yet
    // stays, since what the library makes through it lies inside. Folders
    // are left as they are.
    void prepare_output_folder (const QOB::String<char>& folder) const;

private:
    struct Place;
    struct Slot;

    Place place_of (const QOB::String<char>& path) const;
    QOB::BeneathResolution resolve (const Place& place, const QOB::BeneathOpen& open) const;
    Slot slot_of (const Place& place) const;
    const QOB::PathHandle& folder_to_write (Slot& slot, const QOB::String<char>& path) const;
    void prepare_entry (const QOB::PathHandle& folder, const std::string& name, const QOB::String<char>& path,
                        const Place& place, const bool& links_refused) const;
    void sweep_once (const QOB::PathHandle& folder) const;

    QOB::String<char> mWorkingPath;
    QOB::PathHandle mFolder;
    // Why the folder could not be opened.
    int mOpenError = 0;
    // The folders of this run cleared of ended runs' temporaries.
    mutable std::mutex mMutex;
    mutable std::set<FileIdentity> mSwept;
};

} // namespace ZORV

/*
 * Moves results between a manifest, the caches and results/: it picks the names that a manifest
 * lists for one folder, links such names from a source folder into a target folder, and erases
 * files that an earlier run left. Erasing belongs before the job that writes the files, linking
 * after it. The loops stop at the first failure, so names handled before it stay linked or erased.
 */
#include "filing/ResultLinks.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "project/ProjectFile.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"
#include "qob_serialization.hpp"

namespace ZORV {

QOB::ArrayList<QOB::String<char>> enum_manifest_files (const ProjectFolder& project, const QOB::String<char>& manifest,
                                                       const QOB::Plain<char>& folder) {
    QOB::ArrayList<QOB::String<char>> ret;
    const QOB::JsonParser manifest_json = load_project_json_if_present (project, manifest);
    const QOB::String<char> wanted_folder = QOB::String<char> (folder);
    // A missing manifest gives an empty list here, so the loop does not run and the result is
    // empty.
    for (const QOB::JsonParser& i : manifest_json.child (QOB::Plain<QOB::uint8> ("upload")).child_list ()) {
        const QOB::String<char> file = ConsistencyProc::checked_local_text (
            manifest, "file", i.child (QOB::Plain<QOB::uint8> ("file")).value (QOB::String<QOB::uint8> ()));
        // No text, no folder.
        if (file.empty ())
            continue;
        // Only the last folder of the path is compared: both "updown/x.bin" and "a/updown/x.bin"
        // belong to "updown", and each yields x.bin. A file directly below "updown/b/" does not.
        const QOB::String<char> file_folder = QOB::FileSystemProc::file_name (QOB::FileSystemProc::parent_path (file));
        if (!(file_folder == wanted_folder))
            continue;
        ret.add (QOB::FileSystemProc::file_name (file));
    }
    return ret;
}

void link_result_files (const ProjectFolder& project, const QOB::Plain<char>& source, const QOB::Plain<char>& target,
                        const QOB::ArrayList<QOB::String<char>>& names, const QOB::String<char>& manifest) {
    // Names are appended to both folders as they are, so source and target must each end with a
    // separator.
    const QOB::String<char> source_folder = project.working_path () + QOB::String<char> (source);
    const QOB::String<char> target_folder = project.working_path () + QOB::String<char> (target);
    for (const QOB::String<char>& i : names) {
        // The name as it goes into both paths.
        ConsistencyProc::check_relative_name (manifest, i);
        const QOB::String<char> source_path = source_folder + i;
        // One open of the source is both the check and the file linked.
        const QOB::Resolution opened = project.open_for_reading (source_path);
        // Caught before the link is made, so that the log names the missing source path.
        if (ProjectFolder::holds_no_file (opened)) {
            ConsistencyProc::report_missing_file (source_path);
            dynamic_assert (false);
        }
        // The link refuses a source or target folder that leads out of the
        // project, or a source that is no regular file, as it is made.
        project.relink (target_folder + i, opened, source_path);
    }
}

void erase_result_files (const ProjectFolder& project, const QOB::String<char>& folder,
                         const QOB::ArrayList<QOB::String<char>>& names) {
    // Checked once ahead of the loop, so a folder outside the project fails even when there are no
    // names and before anything is erased.
    project.check_folder (folder);
    for (const QOB::String<char>& i : names)
        erase_result_file (project, folder + i);
}

void erase_result_file (const ProjectFolder& project, const QOB::String<char>& path) {
    const QOB::FileOutcome outcome = project.erase (path);
    const bool erased = outcome.done ();
    // Path and reason are logged first, since the condition that fails below carries neither.
    if (!erased)
        QOB::console_error ("stale result not erased : ", path, " : ", QOB::reason_of (outcome));
    dynamic_assert (erased);
}

} // namespace ZORV

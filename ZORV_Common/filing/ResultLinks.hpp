#pragma once

// Filing of results: the files that an upload manifest lists in one result
// folder ("updown/name" and the like), and hard links that show them in
// results/ without a copy.

#include "containment/ProjectFolder.hpp"
#include "qob_array.hpp"
#include "qob_string.hpp"

namespace ZORV {

// The file names of the manifest's "upload" entries whose "file" lies in a
// folder of exactly this name, in manifest order, duplicates kept. A missing
// manifest lists nothing; a malformed one fails, and so does a "file" text
// that is not valid UTF-8.
QOB::ArrayList<QOB::String<char>> enum_manifest_files (const ProjectFolder& project, const QOB::String<char>& manifest,
                                                       const QOB::Plain<char>& folder);

// For each name, target + name in the project becomes a hard link to the
// file that source + name resolves to there, replacing in one step what an
// earlier run left there; when both already name one file nothing changes.
// The source is opened once, and that open is both checked and linked. A
// name that could leave its folder is refused, naming the manifest; a
// source that is missing, no regular file or outside the project, a target
// folder outside the project, or a link that cannot be made fails.
void link_result_files (const ProjectFolder& project, const QOB::Plain<char>& source, const QOB::Plain<char>& target,
                        const QOB::ArrayList<QOB::String<char>>& names, const QOB::String<char>& manifest);

// Deletes folder + name for every name before a native run writes them, so
// that a file an earlier run left is never filed as this run's. The folder
// must lie inside the project. A missing file is no error; one that is
// still there afterwards fails, naming it and the system's reason.
void erase_result_files (const ProjectFolder& project, const QOB::String<char>& folder,
                         const QOB::ArrayList<QOB::String<char>>& names);

// The same for the one file at path, such as an output of a video record.
void erase_result_file (const ProjectFolder& project, const QOB::String<char>& path);

} // namespace ZORV

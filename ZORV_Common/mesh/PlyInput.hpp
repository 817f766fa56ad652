#pragma once

// The PLY inputs of the mesh step are project files: each is opened once
// beneath the run's project folder, and what was opened is checked and
// read, so that a named pipe cannot block the reader and a link cannot
// make it read a file outside the project.

#include "containment/ProjectFolder.hpp"

#include "qob_string.hpp"

namespace ZORV::mesh {

// The bytes of the regular file inside the project at path, for the PLY
// readers. Nothing there, or a folder, fails the condition
// "FileSystemProc::find_file (r1x)" after an ERROR line naming the path; a
// pipe, a device or a link leaving the project is refused as
// ProjectFolder::load refuses it.
QOB::Buffer<QOB::uint8> load_ply_input (const ProjectFolder& project, const QOB::String<char>& path);

// Logs ERROR "not a valid PLY file : <path> : <problem>", with why the
// reader refused the file, before the reader's own failure goes on.
void report_invalid_ply (const QOB::String<char>& path, const QOB::String<char>& problem);

} // namespace ZORV::mesh

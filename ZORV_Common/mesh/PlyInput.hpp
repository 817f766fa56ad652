#pragma once

// The PLY inputs of the mesh step are project files: each is checked before
// a reader opens it, so that a named pipe cannot block the reader and a link
// cannot make it read a file outside the project.

#include "qob_string.hpp"

namespace ZORV::mesh {

// Fails unless a regular file inside the project is at path, below
// working_path. Nothing there, or a folder, fails the condition
// "FileSystemProc::find_file (r1x)" after an ERROR line naming the path; a
// pipe, a device or a link leaving the project is refused as
// Containment::check_file refuses it. The file is never opened.
void check_ply_input (const QOB::String<char>& working_path, const QOB::String<char>& path);

// Logs ERROR "not a valid PLY file : <path> : <problem>", with why the
// reader refused the file, before the reader's own failure goes on.
void report_invalid_ply (const QOB::String<char>& path, const QOB::String<char>& problem);

} // namespace ZORV::mesh

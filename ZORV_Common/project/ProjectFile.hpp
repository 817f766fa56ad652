#pragma once

// Reading a file of the project whole: the one way a step loads and parses
// a project file. The file is opened once beneath the run's project folder
// and checked as it was opened (a regular file inside the project; the open
// never blocks), and every failure names the file.

#include "containment/ProjectFolder.hpp"

#include "qob_serialization.hpp"

namespace ZORV {

// The file at path parsed, loaded as ProjectFolder::load loads it. A text
// that is not JSON logs ERROR "not valid JSON : " with the path, its line
// and column and what was expected there, before the parser's own failure
// goes on.
QOB::JsonParser load_project_json (const ProjectFolder& project, const QOB::String<char>& path);

// The same for the file at path that was opened already.
QOB::JsonParser load_project_json (const QOB::Resolution& file, const QOB::String<char>& path);

// The same, but no file at the path gives the empty handle.
QOB::JsonParser load_project_json_if_present (const ProjectFolder& project, const QOB::String<char>& path);

// Text parsed as load_project_json parses the file at path.
QOB::JsonParser parse_project_json (const QOB::String<char>& path, const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& text);

} // namespace ZORV

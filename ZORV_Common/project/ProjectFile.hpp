#pragma once

// Reading a file of the project whole: the one way a step loads and parses
// a project file. The file is checked first (a regular file inside the
// project; the check never blocks), and every failure names the file.

#include "qob_serialization.hpp"

namespace ZORV {

// The bytes of the file at path, below working_path. A missing file logs
// "missing file : " with the path before the load fails; a refused one is
// refused as Containment::check_input says.
QOB::Buffer<QOB::uint8> load_project_file (const QOB::String<char>& working_path, const QOB::String<char>& path);

// The file parsed. A text that is not JSON logs ERROR "not valid JSON : "
// with the path, its line and column and what was expected there, before
// the parser's own failure goes on.
QOB::JsonParser load_project_json (const QOB::String<char>& working_path, const QOB::String<char>& path);

// The same, but no file at the path gives the empty handle.
QOB::JsonParser load_project_json_if_present (const QOB::String<char>& working_path, const QOB::String<char>& path);

// Text parsed as load_project_json parses the file at path.
QOB::JsonParser parse_project_json (const QOB::String<char>& path, const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& text);

} // namespace ZORV

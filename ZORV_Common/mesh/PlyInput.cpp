#include "mesh/PlyInput.hpp"

#include "ConsistencyProc.hpp"
#include "containment/Containment.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

namespace ZORV::mesh {

using QOB::FileSystemProc;

namespace {

// Why find_file is false: nothing at the path, or something that is no file.
void report_unreadable (const QOB::String<char>& path) {
    QOB::console_blank_print ();
    if (Containment::anything_at (path))
        QOB::console_error ("not a regular file : ", path);
    else
        QOB::console_error ("missing file : ", path);
}

} // namespace

void check_ply_input (const QOB::String<char>& working_path, const QOB::String<char>& r1x) {
    if (!FileSystemProc::find_file (r1x))
        report_unreadable (r1x);
    dynamic_assert (FileSystemProc::find_file (r1x));
    Containment::check_file (working_path, r1x);
}

void report_invalid_ply (const QOB::String<char>& path, const QOB::String<char>& problem) {
    QOB::console_blank_print ();
    QOB::console_error ("not a valid PLY file : ", path, " : ", problem);
}

} // namespace ZORV::mesh

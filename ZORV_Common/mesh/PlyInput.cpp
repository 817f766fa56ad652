#include "mesh/PlyInput.hpp"

#include "ConsistencyProc.hpp"

#include "qob_debugger.hpp"

namespace ZORV::mesh {

namespace {

// What the readers ask of a PLY input before they read it, as users know
// the question, answered by the one open of the file instead of by its
// path.
struct FileSystemProc {
    static bool find_file (const OpenedFile& file) { return file.found_file (); }
};

// Why find_file is false: nothing at the path, or something that is no file.
void report_unreadable (const OpenedFile& file, const QOB::String<char>& path) {
    if (file.mKind == OpenedFile::Kind::MISSING) {
        ConsistencyProc::report_missing_file (path);
        return;
    }
    QOB::console_blank_print ();
    QOB::console_error ("not a regular file : ", path);
}

} // namespace

QOB::Buffer<QOB::uint8> load_ply_input (const ProjectFolder& project, const QOB::String<char>& path) {
    const OpenedFile r1x = project.open_for_reading (path);
    if (!FileSystemProc::find_file (r1x))
        report_unreadable (r1x, path);
    dynamic_assert (FileSystemProc::find_file (r1x));
    return ProjectFolder::load (r1x, path);
}

void report_invalid_ply (const QOB::String<char>& path, const QOB::String<char>& problem) {
    QOB::console_blank_print ();
    QOB::console_error ("not a valid PLY file : ", path, " : ", problem);
}

} // namespace ZORV::mesh

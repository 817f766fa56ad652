#include "mesh/PlyInput.hpp"

#include "ConsistencyProc.hpp"
#include "containment/Refusals.hpp"

#include "qob_debugger.hpp"

namespace ZORV::mesh {

QOB::Buffer<QOB::uint8> load_ply_input (const ProjectFolder& project, const QOB::String<char>& path) {
    const QOB::Resolution file = project.open_for_reading (path);
    // Nothing at the path, or something that is no file: said, then failed
    // as readers know the question.
    const bool found = !ProjectFolder::holds_no_file (file);
    if (!found) {
        if (file.is (QOB::Standing::NOTHING))
            ConsistencyProc::report_missing_file (path);
        else
            report_not_regular (path);
    }
    dynamic_assert_as ("FileSystemProc::find_file (r1x)", found);
    return ProjectFolder::load (file, path);
}

void report_invalid_ply (const QOB::String<char>& path, const QOB::String<char>& problem) {
    QOB::console_blank_print ();
    QOB::console_error ("not a valid PLY file : ", path, " : ", problem);
}

} // namespace ZORV::mesh

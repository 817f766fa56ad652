/*
 * Checks a path from a record below the working folder, letting an empty text through unchecked.
 */
#include "stitch/LibraryInputs.hpp"

#include "ConsistencyProc.hpp"

namespace ZORV::stitch {

void check_library_input (const QOB::String<char>& working_path, const QOB::String<char>& relative) {
    if (!relative.empty ())
        ConsistencyProc::check_project_input (working_path, working_path + relative);
}

} // namespace ZORV::stitch

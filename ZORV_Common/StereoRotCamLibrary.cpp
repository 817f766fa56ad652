/*
 * Builds both platforms' library paths on the current directory, whose text must already end with
 * a separator, and opens the chosen one.
 */
#include "StereoRotCamLibrary.hpp"

#include "ConsistencyProc.hpp"

namespace ZORV {

void open_stereo_rot_cam (DLL& library) {
    const QOB::String<char> r1x = QOB::FileSystemProc::current_directory ();
    const QOB::String<char> r2x = r1x + QOB::Plain<char> ("libStereoRotCam.so");
    const QOB::String<char> r3x = r1x + QOB::Plain<char> ("StereoRotCam.dll");
    library.open (choose_platform_path (r3x, r2x));
}

} // namespace ZORV

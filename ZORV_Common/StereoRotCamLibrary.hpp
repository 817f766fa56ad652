#pragma once

// The stereo-rotation camera library, which the image steps load from the
// current directory: "libStereoRotCam.so" here.

#include "DLL.hpp"

namespace ZORV {

// Opens the library in library, or fails with the loader's messages.
void open_stereo_rot_cam (DLL& library);

// Resolves the entry named name into its typed pointer, or fails with the
// loader's messages.
template <class ENTRY>
void link_entry (DLL& library, ENTRY& entry, const char* name) {
    entry = reinterpret_cast<ENTRY> (library.link (QOB::String<char> (name)));
}

} // namespace ZORV

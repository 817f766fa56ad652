#pragma once

// How every native library of the module is loaded and bound: opened from
// the current directory under the running platform's name for it, and each
// entry resolved into a pointer of the type that the library's own header
// declares, so that caller and library cannot drift apart.

#include "DLL.hpp"

#include "qob_string.hpp"

namespace ZORV {

// Opens the library called name ("Stitch": "libStitch.so" here, "Stitch.dll"
// on Windows) from the current directory into library, or fails with the
// loader's messages.
void open_native_library (DLL& library, const QOB::Plain<char>& name);

// Resolves the entry named name into its typed pointer, or fails with the
// loader's messages.
template <class ENTRY>
void link_entry (DLL& library, ENTRY*& entry, const char* name) {
    entry = reinterpret_cast<ENTRY*> (library.link (QOB::String<char> (name)));
}

} // namespace ZORV

#pragma once

// VOLMOHandle: the reconstruction library "libopenMVG_volmo.so", loaded from
// the current directory, and its one entry point. The steps that call the
// library hold the handle in their CON_mVOLMOHandle node and call it with
// call_volmo_main.

#include "DLL.hpp"

#include "qob_string.hpp"

namespace ZORV {

class VOLMOHandle {
public:
    // int run_volmo_main (int argc, char** argv); 0 means success.
    using MAIN_ENTRY = int (int, char**);

    // Loads the library and resolves run_volmo_main, or fails with the
    // loader's messages.
    VOLMOHandle ();

    VOLMOHandle (const VOLMOHandle&) = delete;
    VOLMOHandle& operator= (const VOLMOHandle&) = delete;

    DLL mDLL;
    MAIN_ENTRY* mMainEntry = nullptr;
};

// The actor of a CON_mVOLMOHandle node: a handle is made only while the
// reference is empty; a failed load leaves it empty.
void make_volmo_handle (QOB::AutoRef<VOLMOHandle>& handle);

// One library call under stream capture, between two empty PRINT lines:
// arguments "", the run type (UTF-8, passed in the local code page) and the
// working folder without its trailing separator. result receives the
// library's result; a failure before the call leaves it as it was.
void call_volmo_main (const QOB::AutoRef<VOLMOHandle>& handle, const QOB::String<QOB::uint8>& run_type,
                      const QOB::String<char>& working_path, QOB::int64& result);

} // namespace ZORV

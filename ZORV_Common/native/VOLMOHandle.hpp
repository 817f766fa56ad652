#pragma once

// VOLMOHandle: the reconstruction library "libopenMVG_volmo.so", loaded from
// the current directory, and its one entry point. The steps that call the
// library hold the handle in their CON_mVOLMOHandle node and call it with
// call_volmo_main.

#include "DLL.hpp"
#include "stand-ins/openMVG_volmo/volmo_abi.hpp"

#include "qob_string.hpp"

namespace ZORV {

class VOLMOHandle {
public:
    // The library's run_volmo_main; 0 means success.
    using MAIN_ENTRY = decltype (run_volmo_main);

    // Loads the library and resolves run_volmo_main, or fails with the
    // loader's messages.
    VOLMOHandle ();

    VOLMOHandle (const VOLMOHandle&) = delete;
    VOLMOHandle& operator= (const VOLMOHandle&) = delete;

    DLL mDLL;
    MAIN_ENTRY* mMainEntry = nullptr;
};

// One library call under stream capture, between two empty PRINT lines:
// arguments "", the run type (UTF-8, passed in the local code page) and the
// working folder without its trailing separator. result receives the
// library's result; a failure before the call leaves it as it was.
void call_volmo_main (const QOB::AutoRef<VOLMOHandle>& handle, const QOB::String<QOB::uint8>& run_type,
                      const QOB::String<char>& working_path, QOB::int64& result);

// The library run of a step's action: call_volmo_main, where a failure of the
// call itself is caught and reported as an empty line and error_line at
// ERROR; then DEBUG "return value = " with the result, which must be 0.
void run_volmo_library (const QOB::AutoRef<VOLMOHandle>& handle, const QOB::String<QOB::uint8>& run_type,
                        const QOB::String<char>& working_path, const QOB::Plain<char>& error_line);

} // namespace ZORV

// A test module: what a plug-in of the host does with the process-wide
// console, through its own copy of the library.

#include "qob_debugger.hpp"

#define SINGLETON_MODULE_EXPORT extern "C" __attribute__ ((visibility ("default")))

// The shared console pack {mutex, console}.
SINGLETON_MODULE_EXPORT void* singleton_module_console () {
    return &QOB::Singleton<QOB::ConsoleService>::instance ();
}

// The registry record this module adopted.
SINGLETON_MODULE_EXPORT void* singleton_module_engine () {
    return &QOB::GlobalStaticEngine::static_unique ();
}

// A static of this module's own copy of the library.
SINGLETON_MODULE_EXPORT const void* singleton_module_own_static () {
    return &QOB::module_file_name ();
}

SINGLETON_MODULE_EXPORT void singleton_module_print (const char* text) {
    QOB::console_info ("module " SINGLETON_MODULE_NAME " : ", QOB::String<char> (text));
}

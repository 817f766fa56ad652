#include "started_executable.hpp"

#include <cerrno>
#include <cstdlib>

#include <sys/auxv.h>

namespace {

struct StartedExecutable {
    // Kept for the life of the process.
    const char* mPath = nullptr;
    int mError = 0;
};

// Made while the runtime is loaded: the host links it, so that is before
// the host's main, even for a module that the host loads later.
const StartedExecutable started_executable = [] () {
    StartedExecutable ret;
    const char* const started = reinterpret_cast<const char*> (::getauxval (AT_EXECFN));
    ret.mPath = started != nullptr ? ::realpath (started, nullptr) : nullptr;
    if (ret.mPath == nullptr)
        ret.mError = started != nullptr ? errno : ENOENT;
    return ret;
}();

} // namespace

const char* native_started_executable (int* error) {
    if (started_executable.mPath == nullptr && error != nullptr)
        *error = started_executable.mError;
    return started_executable.mPath;
}

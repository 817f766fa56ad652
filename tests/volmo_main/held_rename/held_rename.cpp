// Put before every other library into a step run (LD_PRELOAD), so that the
// run stops for good right before it renames a temporary name whose prefix
// is ZORV_HOLD_RENAME_PREFIX (".save-", ".link-") over its target: it
// writes the file ZORV_HOLD_RENAME_MARK and waits to be killed. A test then
// finds the temporary as a killed run leaves it. Where ZORV_HOLD_RENAME_TARGET
// is set, only a rename over a target of that name is held, so that a test
// can stop one write among others of the same kind. Every other rename goes
// on to the runtime's own.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

bool held (const char* old_name, const char* new_name) {
    const char* const prefix = std::getenv ("ZORV_HOLD_RENAME_PREFIX");
    const char* const target = std::getenv ("ZORV_HOLD_RENAME_TARGET");
    return prefix != nullptr && std::strncmp (old_name, prefix, std::strlen (prefix)) == 0 &&
           (target == nullptr || std::strcmp (new_name, target) == 0);
}

} // namespace

extern "C" int renameat (int old_folder, const char* old_name, int new_folder, const char* new_name) noexcept {
    const char* const mark = std::getenv ("ZORV_HOLD_RENAME_MARK");
    if (mark != nullptr && held (old_name, new_name)) {
        ::close (::open (mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        for (;;)
            ::pause ();
    }
    using RENAMEAT = int (*) (int, const char*, int, const char*);
    static const RENAMEAT NEXT = reinterpret_cast<RENAMEAT> (::dlsym (RTLD_NEXT, "renameat"));
    return NEXT == nullptr ? -1 : NEXT (old_folder, old_name, new_folder, new_name);
}

// Put before every other library into a step run (LD_PRELOAD), so that the
// run stops for good right before it renames a temporary name whose prefix
// is ZORV_HOLD_RENAME_PREFIX (".save-", ".link-") over its target: it
// writes the file ZORV_HOLD_RENAME_MARK and waits to be killed. A test then
// finds the temporary as a killed run leaves it. Every other rename goes on
// to the runtime's own.

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int renameat (int old_folder, const char* old_name, int new_folder, const char* new_name) noexcept {
    const char* const r1x = std::getenv ("ZORV_HOLD_RENAME_PREFIX");
    const char* const r2x = std::getenv ("ZORV_HOLD_RENAME_MARK");
    if (r1x != nullptr && r2x != nullptr && std::strncmp (old_name, r1x, std::strlen (r1x)) == 0) {
        ::close (::open (r2x, O_WRONLY | O_CREAT | O_CLOEXEC, 0644));
        for (;;)
            ::pause ();
    }
    using RENAMEAT = int (*) (int, const char*, int, const char*);
    static const RENAMEAT NEXT = reinterpret_cast<RENAMEAT> (::dlsym (RTLD_NEXT, "renameat"));
    return NEXT == nullptr ? -1 : NEXT (old_folder, old_name, new_folder, new_name);
}

// Put before every other library into a step run (LD_PRELOAD), so that the
// run sees the character-type locale of a host set to code page 936
// ("zh_CN.GBK"), which this machine need not have installed. Every other
// use of setlocale goes on to the runtime's own.

#include <dlfcn.h>
#include <locale.h>

extern "C" char* setlocale (int category, const char* locale) noexcept {
    static char GBK_LOCALE[] = "zh_CN.GBK";
    if (category == LC_CTYPE && locale == nullptr)
        return GBK_LOCALE;
    using SETLOCALE = char* (*)(int, const char*);
    static const SETLOCALE NEXT = reinterpret_cast<SETLOCALE> (::dlsym (RTLD_NEXT, "setlocale"));
    return NEXT == nullptr ? nullptr : NEXT (category, locale);
}

#include "DLL.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

#include <cerrno>
#include <cstring>
#include <string>

#include <dlfcn.h>
#include <link.h>

namespace ZORV {

namespace {

// The loader's own error text is cut where a system message would be.
constexpr QOB::int64 ERROR_TEXT_CAPACITY = 8195;

// A copy of the text alone, with no spare room: an empty text gives a String
// of no characters, whose first index is refused.
QOB::String<char> exact_text (const QOB::String<char>& text) {
    if (text.empty ())
        return QOB::String<char> ();
    return QOB::String<char> (&text.get (0));
}

// The code and text of the loader's last failure, taken right after it.
struct LOADER_ERROR {
    int mCode;
    QOB::String<char> mText;
};

LOADER_ERROR take_loader_error (const int& code) {
    const char* const r1x = ::dlerror ();
    if (r1x == nullptr)
        return LOADER_ERROR{code, QOB::String<char> ()};
    const std::size_t r2x = std::strlen (r1x);
    const std::size_t r3x = r2x < std::size_t (ERROR_TEXT_CAPACITY) ? r2x : std::size_t (ERROR_TEXT_CAPACITY);
    return LOADER_ERROR{code, QOB::String<char> (std::string (r1x, r3x).c_str ())};
}

void print_loader_error (const LOADER_ERROR& error) {
    QOB::console_error ("Error = ", error.mCode, " : ", error.mText);
}

// The path under which the process loaded a library of this file name, or
// an empty text when none is loaded. The main program has no name. The
// callback only keeps the loader's own pointer, so that nothing can throw
// through the loader; the name is copied once the walk is over, while the
// library is still loaded.
std::string find_loaded_library (const QOB::String<char>& name) {
    struct SEARCH {
        const char* mName;
        const char* mFound;
    };
    SEARCH r1x{&name.get (0), nullptr};
    ::dl_iterate_phdr (
        [] (struct dl_phdr_info* info, std::size_t, void* data) noexcept -> int {
            SEARCH& r2x = *static_cast<SEARCH*> (data);
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == 0)
                return 0;
            const char* const r3x = std::strrchr (info->dlpi_name, '/');
            const char* const r4x = r3x != nullptr ? r3x + 1 : info->dlpi_name;
            if (std::strcmp (r4x, r2x.mName) != 0)
                return 0;
            r2x.mFound = info->dlpi_name;
            return 1;
        },
        &r1x);
    return r1x.mFound != nullptr ? std::string (r1x.mFound) : std::string ();
}

// A handle of a library that is already loaded; never loads one.
void* loaded_library_handle (const QOB::String<char>& name) {
    const std::string r1x = find_loaded_library (name);
    if (r1x.empty ())
        return nullptr;
    return ::dlopen (r1x.c_str (), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

} // namespace

class DLL::Private::Implement final : public DLL::Abstract {
public:
    Implement () = default;

    void open (const QOB::String<char>& path) override {
        const QOB::String<char> r1x = exact_text (path);
        r1x.get (0);
        const QOB::String<char> r2x = exact_text (QOB::FileSystemProc::file_name (r1x));
        r2x.get (0);
        void* r3x = loaded_library_handle (r2x);
        if (r3x == nullptr) {
            ::dlerror ();
            errno = 0;
            r3x = ::dlopen (&r1x.get (0), RTLD_NOW | RTLD_LOCAL);
            const int r4x = errno;
            if (r3x == nullptr) {
                print_loader_error (take_loader_error (r4x));
                QOB::console_error ("loading '", r1x, "' failed");
                dynamic_assert (false);
            }
        }
        // The handle is only forgotten: the library stays loaded.
        mDLLHandle = QOB::UniqueRef<void*> ([&] (void*& me) { me = r3x; }, [] (void*&) {});
    }

    void close () override { mDLLHandle = QOB::UniqueRef<void*> (); }

    void* link (const QOB::String<char>& name) override {
        dynamic_assert (mDLLHandle.exist ());
        const QOB::String<char> r1x = exact_text (name);
        r1x.get (0);
        ::dlerror ();
        errno = 0;
        void* const r2x = ::dlsym (mDLLHandle.to (), &r1x.get (0));
        const int r3x = errno;
        if (r2x == nullptr) {
            const LOADER_ERROR r4x = take_loader_error (r3x);
            QOB::console_error ("function : ", r1x);
            print_loader_error (r4x);
            dynamic_assert (false);
        }
        return r2x;
    }

private:
    QOB::UniqueRef<void*> mDLLHandle;
};

DLL::DLL () : mThis (QOB::Private::make_implement<Abstract, Private::Implement> ()) {}

void DLL::open (const QOB::String<char>& path) {
    dynamic_assert (mThis.exist ());
    mThis.to ().open (path);
}

void DLL::close () {
    dynamic_assert (mThis.exist ());
    mThis.to ().close ();
}

void* DLL::link (const QOB::String<char>& name) {
    dynamic_assert (mThis.exist ());
    return mThis.to ().link (name);
}

} // namespace ZORV

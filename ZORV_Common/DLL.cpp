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
    const char* const text = ::dlerror ();
    if (text == nullptr)
        return LOADER_ERROR{code, QOB::String<char> ()};
    const std::size_t length = std::strlen (text);
    const std::size_t kept = length < std::size_t (ERROR_TEXT_CAPACITY) ? length : std::size_t (ERROR_TEXT_CAPACITY);
    return LOADER_ERROR{code, QOB::String<char> (std::string (text, kept).c_str ())};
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
    SEARCH search{&name.get (0), nullptr};
    ::dl_iterate_phdr (
        [] (struct dl_phdr_info* info, std::size_t, void* data) noexcept -> int {
            SEARCH& wanted = *static_cast<SEARCH*> (data);
            if (info->dlpi_name == nullptr || info->dlpi_name[0] == 0)
                return 0;
            const char* const slash = std::strrchr (info->dlpi_name, '/');
            const char* const base_name = slash != nullptr ? slash + 1 : info->dlpi_name;
            if (std::strcmp (base_name, wanted.mName) != 0)
                return 0;
            wanted.mFound = info->dlpi_name;
            return 1;
        },
        &search);
    return search.mFound != nullptr ? std::string (search.mFound) : std::string ();
}

// A handle of a library that is already loaded; never loads one.
void* loaded_library_handle (const QOB::String<char>& name) {
    const std::string loaded_path = find_loaded_library (name);
    if (loaded_path.empty ())
        return nullptr;
    return ::dlopen (loaded_path.c_str (), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
}

} // namespace

class DLL::Private::Implement final : public DLL::Abstract {
public:
    Implement () = default;

    void open (const QOB::String<char>& path) override {
        const QOB::String<char> file_path = exact_text (path);
        file_path.get (0);
        const QOB::String<char> library_name = exact_text (QOB::FileSystemProc::file_name (file_path));
        library_name.get (0);
        void* handle = loaded_library_handle (library_name);
        if (handle == nullptr) {
            ::dlerror ();
            errno = 0;
            handle = ::dlopen (&file_path.get (0), RTLD_NOW | RTLD_LOCAL);
            const int load_errno = errno;
            if (handle == nullptr) {
                print_loader_error (take_loader_error (load_errno));
                QOB::console_error ("loading '", file_path, "' failed");
                dynamic_assert (false);
            }
        }
        // The handle is only forgotten: the library stays loaded.
        mDLLHandle = QOB::UniqueRef<void*> ([&] (void*& me) { me = handle; }, [] (void*&) {});
    }

    void close () override { mDLLHandle = QOB::UniqueRef<void*> (); }

    void* link (const QOB::String<char>& name) override {
        dynamic_assert (mDLLHandle.exist ());
        const QOB::String<char> entry_name = exact_text (name);
        entry_name.get (0);
        ::dlerror ();
        errno = 0;
        void* const address = ::dlsym (mDLLHandle.to (), &entry_name.get (0));
        const int lookup_errno = errno;
        if (address == nullptr) {
            const LOADER_ERROR error = take_loader_error (lookup_errno);
            QOB::console_error ("function : ", entry_name);
            print_loader_error (error);
            dynamic_assert (false);
        }
        return address;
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

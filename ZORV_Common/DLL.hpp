#pragma once

// DLL: one native library loaded at run time, and the entry points resolved
// in it. A library is never unloaded, so the addresses that link returns stay
// valid for the rest of the process, whatever becomes of the loader.

#include "qob_string.hpp"

namespace ZORV {

class DLL {
public:
    class Abstract : public QOB::Interface {
    public:
        virtual void open (const QOB::String<char>& path) = 0;
        virtual void close () = 0;
        virtual void* link (const QOB::String<char>& name) = 0;
    };

    struct Private {
        class Implement;
    };

    // A loader that holds no library yet; copies share it.
    DLL ();

    // A library of the same file name that the process has already loaded is
    // taken as it is; otherwise the path is loaded. A failure is logged with
    // the loader's error and raised.
    void open (const QOB::String<char>& path);

    // Forgets the library; it stays loaded.
    void close ();

    // The address of the entry point, never null; a missing one is logged and
    // raised.
    void* link (const QOB::String<char>& name);

private:
    QOB::StrongRef<Abstract> mThis;
};

} // namespace ZORV

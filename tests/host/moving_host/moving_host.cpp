// A host that changes its current directory before it loads the module, as
// a host that works from each project's folder does:
//
//   zorv-moving-host <folder> <module> <ProcessName> <project-folder>
//
// changes into folder, loads the module from its path, and runs the step on
// the project as zorv-run does; exit 0 when it ran, 1 when it failed.

#include "ZORV_Runtime/export.hpp"
#include "qob_debugger.hpp"

#include <cstdio>
#include <exception>
#include <string>

#include <dlfcn.h>
#include <unistd.h>

namespace {

// The factory ZORV::create_<name> of the module, by its mangled name.
ZORV::ProcessFactory* find_factory (void* const& module, const std::string& name) {
    const std::string factory = "create_" + name;
    const std::string symbol = "_ZN4ZORV" + std::to_string (factory.size ()) + factory + "Ev";
    return reinterpret_cast<ZORV::ProcessFactory*> (::dlsym (module, symbol.c_str ()));
}

void set_log_folder (const QOB::String<char>& folder) {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& console = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (console.mMutex);
    console.mValue.set_log_directory (folder);
}

} // namespace

int main (int argc, char** argv) {
    if (argc != 5 || ::chdir (argv[1]) != 0) {
        std::fputs ("usage: zorv-moving-host <folder> <module> <ProcessName> <project-folder>\n", stderr);
        return 2;
    }
    void* const module = ::dlopen (argv[2], RTLD_NOW | RTLD_LOCAL);
    ZORV::ProcessFactory* const factory = module != nullptr ? find_factory (module, argv[3]) : nullptr;
    if (factory == nullptr) {
        std::fprintf (stderr, "no step %s in %s : %s\n", argv[3], argv[2], ::dlerror ());
        return 2;
    }
    try {
        const QOB::String<char> project (argv[4]);
        set_log_folder (project);
        QOB::StrongRef<ZORV::Process> step = factory ();
        step.to ().initialize (project);
        step.to ().run ();
    } catch (const QOB::Exception& e) {
        std::fprintf (stderr, "%s\n", e.message ());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf (stderr, "%s\n", e.what ());
        return 1;
    }
    return 0;
}

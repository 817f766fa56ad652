// zorv-run: runs one processing step of the module on a project folder, the
// way a host does: factory, initialize, run, release.

#include "ZORV_Runtime/export.hpp"
#include "qob_debugger.hpp"

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/stat.h>

namespace ZORV {

// The module exports only the factories of the steps it contains; the others
// stay null here instead of failing the load.
__attribute__ ((weak)) QOB::StrongRef<Process> create_VOLMOMainProcess ();
__attribute__ ((weak)) QOB::StrongRef<Process> create_VOLMOMeshProcess ();
__attribute__ ((weak)) QOB::StrongRef<Process> create_StereoRotStitchMainProcess ();
__attribute__ ((weak)) QOB::StrongRef<Process> create_StitchMainProcess ();
__attribute__ ((weak)) QOB::StrongRef<Process> create_ImageROIProcess ();
__attribute__ ((weak)) QOB::StrongRef<Process> create_ImageFilterProcess ();
__attribute__ ((weak)) QOB::StrongRef<Process> create_CalibMainProcess ();
__attribute__ ((weak)) QOB::StrongRef<Process> create_VideoROIProcess ();
__attribute__ ((weak)) QOB::StrongRef<Process> create_VideoTransferProcess ();

} // namespace ZORV

namespace {

struct FactoryEntry {
    const char* mName;
    ZORV::ProcessFactory* mFactory;
};

const FactoryEntry FACTORY_TABLE[] = {
    {"VOLMOMainProcess", &ZORV::create_VOLMOMainProcess},
    {"VOLMOMeshProcess", &ZORV::create_VOLMOMeshProcess},
    {"StereoRotStitchMainProcess", &ZORV::create_StereoRotStitchMainProcess},
    {"StitchMainProcess", &ZORV::create_StitchMainProcess},
    {"ImageROIProcess", &ZORV::create_ImageROIProcess},
    {"ImageFilterProcess", &ZORV::create_ImageFilterProcess},
    {"CalibMainProcess", &ZORV::create_CalibMainProcess},
    {"VideoROIProcess", &ZORV::create_VideoROIProcess},
    {"VideoTransferProcess", &ZORV::create_VideoTransferProcess},
};

constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

ZORV::ProcessFactory* find_factory (const char* name) {
    for (const FactoryEntry& i : FACTORY_TABLE) {
        if (i.mFactory != nullptr && std::strcmp (i.mName, name) == 0)
            return i.mFactory;
    }
    return nullptr;
}

int print_usage () {
    std::fputs ("usage: zorv-run <ProcessName> <project-folder>\navailable processes:\n", stderr);
    bool any = false;
    for (const FactoryEntry& i : FACTORY_TABLE) {
        if (i.mFactory == nullptr)
            continue;
        std::fprintf (stderr, "  %s\n", i.mName);
        any = true;
    }
    if (!any)
        std::fputs ("  (none)\n", stderr);
    return EXIT_USAGE;
}

// The project folder keeps the run's "console.log".
void set_log_folder (const QOB::String<char>& folder) {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& console = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (console.mMutex);
    console.mValue.set_log_directory (folder);
}

// A failure before the step has started has no line of the step's own in
// the log: it is logged itself, so that "console.log" says why.
template <class BODY>
void log_start_failure (BODY&& body) {
    try {
        body ();
    } catch (const QOB::Exception& e) {
        QOB::console_fatal (QOB::String<char> (e.message ()));
        throw;
    } catch (const std::exception& e) {
        QOB::console_fatal (QOB::String<char> (e.what ()));
        throw;
    }
}

int run_process (ZORV::ProcessFactory* factory, const char* folder) {
    try {
        const QOB::String<char> path = QOB::String<char> (folder);
        set_log_folder (path);
        QOB::StrongRef<ZORV::Process> process;
        log_start_failure ([&] () {
            process = factory ();
            process.to ().initialize (path);
        });
        process.to ().run ();
    } catch (const QOB::Exception& e) {
        std::fprintf (stderr, "%s\n", e.message ());
        return EXIT_FAILED;
    } catch (const std::exception& e) {
        // A platform error (a thread or lock the system refused) is a failed
        // run too, not a crash of the host.
        std::fprintf (stderr, "%s\n", e.what ());
        return EXIT_FAILED;
    }
    return 0;
}

// The project folder must be there: a missing one, or a file in its place,
// is a mistake in the command, not a failed run.
bool is_folder (const char* path) {
    struct stat status {};
    return ::stat (path, &status) == 0 && S_ISDIR (status.st_mode);
}

// The folder as a shell completes it ("scan/") names the same folder as
// "scan": the separators at its end are dropped, but a lone "/" stays.
std::string without_trailing_separators (const char* folder) {
    std::string ret = folder;
    while (ret.size () > 1 && ret.back () == '/')
        ret.pop_back ();
    return ret;
}

// Whether the path has an empty, "." or ".." component. The frame takes its
// path as text and refuses empty components, so such a spelling is handed
// over as the folder the system resolves it to; a ".." after a link then
// leads where the system (and the folder check above) means, not beside the
// link. The separator that opens an absolute path is no component.
bool has_components_to_resolve (const std::string& path) {
    if (path == "/")
        return false;
    std::size_t start = path.starts_with ('/') ? 1 : 0;
    for (;;) {
        const std::size_t end = path.find ('/', start);
        const std::string_view component = std::string_view (path).substr (start, end - start);
        if (component.empty () || component == "." || component == "..")
            return true;
        if (end == std::string::npos)
            return false;
        start = end + 1;
    }
}

// The project folder as the step gets it: a plain spelling as given (a
// relative name stays relative, a link in it is left to the frame), any
// other one resolved as realpath resolves it. Empty, with the usage error
// printed, when the system cannot resolve it.
std::optional<std::string> project_folder (const char* given) {
    std::string ret = without_trailing_separators (given);
    if (!has_components_to_resolve (ret))
        return ret;
    std::error_code error;
    ret = std::filesystem::canonical (ret, error).string ();
    if (error) {
        std::fprintf (stderr, "zorv-run: cannot resolve : %s : %s\n", given, error.message ().c_str ());
        return std::nullopt;
    }
    return ret;
}

// The steps read a backslash as a separator too, so a project path that
// holds one would be taken for another folder: "a\b" for "a/b", and
// "uploads/..\victim" for a folder beside "uploads". Such a path is refused
// as it is given and as it resolves; true when it was.
bool refuse_backslash (const std::string& path) {
    if (path.find ('\\') == std::string::npos)
        return false;
    std::fprintf (stderr, "zorv-run: cannot take a path with a backslash : %s\n", path.c_str ());
    return true;
}

} // namespace

int main (int argc, char** argv) {
    if (argc != 3)
        return print_usage ();
    ZORV::ProcessFactory* const factory = find_factory (argv[1]);
    if (factory == nullptr) {
        std::fprintf (stderr, "zorv-run: unknown step : %s\n", argv[1]);
        return print_usage ();
    }
    if (refuse_backslash (argv[2]))
        return EXIT_USAGE;
    if (!is_folder (argv[2])) {
        std::fprintf (stderr, "zorv-run: not a folder : %s\n", argv[2]);
        return EXIT_USAGE;
    }
    const std::optional<std::string> folder = project_folder (argv[2]);
    if (!folder || refuse_backslash (*folder))
        return EXIT_USAGE;
    return run_process (factory, folder->c_str ());
}

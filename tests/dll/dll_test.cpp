// The native library loader: loading, finding an already loaded library by
// its file name, resolving entries, and the messages and failures of each
// refusal. Every case runs in a child process, since a loaded library stays
// loaded for the rest of the process.

#include "child_process.hpp"

#include "DLL.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

const std::string EXPORT_PROBE = std::string (ZORV_DLL_PROBE_DIR) + "/libdll_probe_export.so";
const std::string SILENT_PROBE = std::string (ZORV_DLL_PROBE_DIR) + "/libdll_probe_silent.so";
const std::string ENTRY = "dll_probe_answer";
const std::string FAILED_FALSE = "dynamic_assert failed : false : at ";

QOB::String<char> text (const std::string& value) {
    return QOB::String<char> (value.c_str ());
}

int call_entry (void* const& entry) {
    return reinterpret_cast<int (*) ()> (entry) ();
}

// The "Error = " line with its code (errno at the failure, which the loader
// may well leave at 0) replaced by N.
std::string without_error_code (const std::string& output) {
    const std::string r1x = "Error = ";
    const std::size_t r2x = output.find (r1x);
    if (r2x == std::string::npos)
        return output;
    std::size_t r3x = r2x + r1x.size ();
    while (r3x < output.size () && output[r3x] >= '0' && output[r3x] <= '9')
        r3x++;
    if (r3x == r2x + r1x.size ())
        return output;
    return output.substr (0, r2x + r1x.size ()) + "N" + output.substr (r3x);
}

std::string temporary_folder () {
    char pattern[] = "/tmp/zorv_dll_XXXXXX";
    const char* const r1x = ::mkdtemp (pattern);
    return r1x != nullptr ? std::string (r1x) : std::string ();
}

} // namespace

TEST (DLL, OpensAndLinksAnExportedEntry) {
    const ChildResult r1x = run_in_child ([] () {
        ZORV::DLL loader;
        loader.open (text (EXPORT_PROBE));
        return std::to_string (call_entry (loader.link (text (ENTRY))));
    });
    EXPECT_EQ (r1x.mException, "");
    EXPECT_EQ (r1x.mReport, "42");
    EXPECT_EQ (r1x.mOutput, "");
}

TEST (DLL, LoadFailurePrintsTheErrorThenThePathAndRaises) {
    const std::string r1x = "/nonexistent-zorv-folder/libdll_probe_export_missing.so";
    const ChildResult r2x = run_in_child ([&] () {
        ZORV::DLL loader;
        loader.open (text (r1x));
        return std::string ("loaded");
    });
    EXPECT_EQ (r2x.mReport, "");
    EXPECT_THAT (r2x.mException, StartsWith (FAILED_FALSE));
    EXPECT_EQ (without_error_code (r2x.mOutput), "Error = N : " + r1x +
                                                     ": cannot open shared object file: No such file or directory\n" +
                                                     "loading '" + r1x + "' failed\n");
}

TEST (DLL, FileThatIsNoLibraryFailsWithTheLoaderText) {
    const std::string r0x = temporary_folder ();
    const std::string r1x = r0x + "/libnot_a_library.so";
    FILE* const r2x = std::fopen (r1x.c_str (), "w");
    ASSERT_NE (r2x, nullptr);
    std::fputs ("plain text\n", r2x);
    std::fclose (r2x);
    const ChildResult r3x = run_in_child ([&] () {
        ZORV::DLL loader;
        loader.open (text (r1x));
        return std::string ("loaded");
    });
    EXPECT_THAT (r3x.mException, StartsWith (FAILED_FALSE));
    EXPECT_THAT (without_error_code (r3x.mOutput), StartsWith ("Error = N : " + r1x + ": "));
    EXPECT_THAT (r3x.mOutput, ::testing::EndsWith ("\nloading '" + r1x + "' failed\n"));
    std::remove (r1x.c_str ());
    ::rmdir (r0x.c_str ());
}

TEST (DLL, MissingEntryPrintsTheNameThenTheErrorAndRaises) {
    const ChildResult r1x = run_in_child ([] () {
        ZORV::DLL loader;
        loader.open (text (SILENT_PROBE));
        loader.link (text (ENTRY));
        return std::string ("linked");
    });
    EXPECT_EQ (r1x.mReport, "");
    EXPECT_THAT (r1x.mException, StartsWith (FAILED_FALSE));
    const std::string r2x = "function : " + ENTRY + "\n";
    ASSERT_THAT (r1x.mOutput, StartsWith (r2x));
    const std::string r3x = r1x.mOutput.substr (r2x.size ());
    EXPECT_EQ (without_error_code (r3x), "Error = N : " + SILENT_PROBE + ": undefined symbol: " + ENTRY + "\n");
}

TEST (DLL, LinkWithoutALibraryFailsSilently) {
    const std::function<void (ZORV::DLL&)> cases[] = {
        [] (ZORV::DLL&) {},
        [] (ZORV::DLL& loader) {
            loader.open (text (EXPORT_PROBE));
            loader.close ();
        },
    };
    for (const auto& prepare : cases) {
        const ChildResult r1x = run_in_child ([&] () {
            ZORV::DLL loader;
            prepare (loader);
            loader.link (text (ENTRY));
            return std::string ("linked");
        });
        EXPECT_THAT (r1x.mException, HasSubstr ("dynamic_assert failed : mDLLHandle.exist () : at "));
        EXPECT_EQ (r1x.mOutput, "");
    }
}

// An empty path, a folder path and an empty entry name are refused before
// the loader is asked, so nothing is printed.
TEST (DLL, EmptyNamesAreRefusedBeforeTheLoaderIsAsked) {
    const std::function<void (ZORV::DLL&)> cases[] = {
        [] (ZORV::DLL& loader) { loader.open (QOB::String<char> ()); },
        [] (ZORV::DLL& loader) { loader.open (text ("")); },
        [] (ZORV::DLL& loader) { loader.open (text (std::string (ZORV_DLL_PROBE_DIR) + "/")); },
        [] (ZORV::DLL& loader) { loader.open (text ("C:\\libraries\\")); },
        [] (ZORV::DLL& loader) {
            loader.open (text (EXPORT_PROBE));
            loader.link (text (""));
        },
    };
    for (const auto& attempt : cases) {
        const ChildResult r1x = run_in_child ([&] () {
            ZORV::DLL loader;
            attempt (loader);
            return std::string ("done");
        });
        EXPECT_THAT (r1x.mException, HasSubstr ("dynamic_assert failed : index >= 0 && index < size () : at "));
        EXPECT_EQ (r1x.mOutput, "");
    }
}

// The file name decides: a library loaded from one folder is found again
// under any other folder, which is never read.
TEST (DLL, LoadedLibraryIsFoundByItsFileName) {
    const ChildResult r1x = run_in_child ([] () {
        ZORV::DLL first;
        first.open (text (EXPORT_PROBE));
        ZORV::DLL second;
        second.open (text ("/nonexistent-zorv-folder/libdll_probe_export.so"));
        const bool r2x = first.link (text (ENTRY)) == second.link (text (ENTRY));
        return std::string (r2x ? "same" : "different");
    });
    EXPECT_EQ (r1x.mException, "");
    EXPECT_EQ (r1x.mReport, "same");
    EXPECT_EQ (r1x.mOutput, "");
}

TEST (DLL, LibraryOutlivesEveryLoader) {
    const ChildResult r1x = run_in_child ([] () {
        void* r2x = nullptr;
        {
            ZORV::DLL loader;
            loader.open (text (EXPORT_PROBE));
            r2x = loader.link (text (ENTRY));
        }
        ZORV::DLL loader;
        loader.open (text (EXPORT_PROBE));
        const bool r3x = loader.link (text (ENTRY)) == r2x;
        loader.close ();
        return std::string (r3x ? "same " : "different ") + std::to_string (call_entry (r2x));
    });
    EXPECT_EQ (r1x.mException, "");
    EXPECT_EQ (r1x.mReport, "same 42");
}

TEST (DLL, SecondOpenReplacesTheLibrary) {
    const ChildResult r1x = run_in_child ([] () {
        ZORV::DLL loader;
        loader.open (text (EXPORT_PROBE));
        loader.open (text (SILENT_PROBE));
        loader.link (text (ENTRY));
        return std::string ("linked");
    });
    EXPECT_THAT (r1x.mException, StartsWith (FAILED_FALSE));
    EXPECT_THAT (r1x.mOutput, StartsWith ("function : " + ENTRY + "\n"));
}

TEST (DLL, CopiesShareOneLoader) {
    const ChildResult r1x = run_in_child ([] () {
        ZORV::DLL loader;
        ZORV::DLL copy = loader;
        loader.open (text (EXPORT_PROBE));
        std::string ret = std::to_string (call_entry (copy.link (text (ENTRY))));
        copy.close ();
        try {
            loader.link (text (ENTRY));
        } catch (const QOB::Exception& e) {
            ret += std::string (" ") + e.message ();
        }
        return ret;
    });
    EXPECT_EQ (r1x.mException, "");
    EXPECT_THAT (r1x.mReport, StartsWith ("42 dynamic_assert failed : mDLLHandle.exist () : at "));
}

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

// Both probes define the same entry name, but only this one exports it, returning 42. The other
// hides its own, so linking there must fail.
const std::string EXPORT_PROBE = std::string (ZORV_DLL_PROBE_DIR) + "/libdll_probe_export.so";
const std::string SILENT_PROBE = std::string (ZORV_DLL_PROBE_DIR) + "/libdll_probe_silent.so";
const std::string ENTRY = "dll_probe_answer";
// The start of the message when the system's loader refuses a library or an entry. What follows
// "at" is left unchecked; a failed precondition names its own condition instead of false.
const std::string FAILED_FALSE = "dynamic_assert failed : false : at ";

QOB::String<char> text (const std::string& value) {
    return QOB::String<char> (value.c_str ());
}

// The cast holds only for an entry that takes nothing and returns int, as the probe's does; the
// library must still be mapped when it is called.
int call_entry (void* const& entry) {
    return reinterpret_cast<int (*) ()> (entry) ();
}

// The "Error = " line with its code (errno at the failure, which the loader
// may well leave at 0) replaced by N.
std::string without_error_code (const std::string& output) {
    const std::string label = "Error = ";
    const std::size_t at = output.find (label);
    if (at == std::string::npos)
        return output;
    // With "Error = 12 : x" the label ends at 8 and the digits at 10, giving "Error = N : x".
    std::size_t digits_end = at + label.size ();
    while (digits_end < output.size () && output[digits_end] >= '0' && output[digits_end] <= '9')
        digits_end++;
    // Text with no digit after the label comes back unchanged, so a comparison with "Error = N"
    // fails and shows the raw output.
    if (digits_end == at + label.size ())
        return output;
    return output.substr (0, at + label.size ()) + "N" + output.substr (digits_end);
}

// mkdtemp writes the chosen name over the six X's, so the pattern must be a writable array.
// Returns an empty string when no folder could be made; the caller removes the folder.
std::string temporary_folder () {
    char pattern[] = "/tmp/zorv_dll_XXXXXX";
    const char* const made = ::mkdtemp (pattern);
    return made != nullptr ? std::string (made) : std::string ();
}

} // namespace

TEST (DLL, OpensAndLinksAnExportedEntry) {
    // The body hands its result back as a string and the parent checks it: an expectation that
    // failed inside the child would be recorded in the child's memory and lost when it exits.
    const ChildResult child = run_in_child ([] () {
        ZORV::DLL loader;
        loader.open (text (EXPORT_PROBE));
        return std::to_string (call_entry (loader.link (text (ENTRY))));
    });
    EXPECT_EQ (child.mException, "");
    // A child that died early would also leave the exception empty, so it is the 42 that proves
    // the entry ran.
    EXPECT_EQ (child.mReport, "42");
    EXPECT_EQ (child.mOutput, "");
}

TEST (DLL, LoadFailurePrintsTheErrorThenThePathAndRaises) {
    const std::string path = "/nonexistent-zorv-folder/libdll_probe_export_missing.so";
    const ChildResult child = run_in_child ([&] () {
        ZORV::DLL loader;
        loader.open (text (path));
        // Reached only if open returns, so the empty report checked below shows that it raised.
        return std::string ("loaded");
    });
    EXPECT_EQ (child.mReport, "");
    EXPECT_THAT (child.mException, StartsWith (FAILED_FALSE));
    EXPECT_EQ (without_error_code (child.mOutput), "Error = N : " + path +
                                                       ": cannot open shared object file: No such file or directory\n" +
                                                       "loading '" + path + "' failed\n");
}

TEST (DLL, FileThatIsNoLibraryFailsWithTheLoaderText) {
    const std::string folder = temporary_folder ();
    const std::string path = folder + "/libnot_a_library.so";
    FILE* const file = std::fopen (path.c_str (), "w");
    ASSERT_NE (file, nullptr);
    std::fputs ("plain text\n", file);
    // Closing writes out the buffered text, so the child finds it in the file.
    std::fclose (file);
    const ChildResult child = run_in_child ([&] () {
        ZORV::DLL loader;
        loader.open (text (path));
        return std::string ("loaded");
    });
    EXPECT_THAT (child.mException, StartsWith (FAILED_FALSE));
    // The loader's own wording for a malformed file is left open: only the path before it and the
    // closing line after it are fixed.
    EXPECT_THAT (without_error_code (child.mOutput), StartsWith ("Error = N : " + path + ": "));
    EXPECT_THAT (child.mOutput, ::testing::EndsWith ("\nloading '" + path + "' failed\n"));
    std::remove (path.c_str ());
    ::rmdir (folder.c_str ());
}

TEST (DLL, MissingEntryPrintsTheNameThenTheErrorAndRaises) {
    const ChildResult child = run_in_child ([] () {
        ZORV::DLL loader;
        // This library loads without trouble and prints nothing, so the output starts with what
        // link writes.
        loader.open (text (SILENT_PROBE));
        loader.link (text (ENTRY));
        return std::string ("linked");
    });
    EXPECT_EQ (child.mReport, "");
    EXPECT_THAT (child.mException, StartsWith (FAILED_FALSE));
    const std::string first_line = "function : " + ENTRY + "\n";
    // Asserted rather than expected, because substr below throws if the output is shorter than
    // this line.
    ASSERT_THAT (child.mOutput, StartsWith (first_line));
    const std::string rest = child.mOutput.substr (first_line.size ());
    // A hidden function is absent from the dynamic symbols, so the lookup calls it undefined
    // although the library contains it.
    EXPECT_EQ (without_error_code (rest), "Error = N : " + SILENT_PROBE + ": undefined symbol: " + ENTRY + "\n");
}

TEST (DLL, LinkWithoutALibraryFailsSilently) {
    // Two ways to hold no library: never opened, and opened then closed. Both must fail on the
    // same condition, before link prints its "function : " line.
    const std::function<void (ZORV::DLL&)> cases[] = {
        [] (ZORV::DLL&) {},
        [] (ZORV::DLL& loader) {
            loader.open (text (EXPORT_PROBE));
            loader.close ();
        },
    };
    for (const auto& prepare : cases) {
        const ChildResult child = run_in_child ([&] () {
            ZORV::DLL loader;
            prepare (loader);
            loader.link (text (ENTRY));
            return std::string ("linked");
        });
        EXPECT_THAT (child.mException, HasSubstr ("dynamic_assert failed : mDLLHandle.exist () : at "));
        EXPECT_EQ (child.mOutput, "");
    }
}

// An empty path, a folder path and an empty entry name are refused before
// the loader is asked, so nothing is printed.
TEST (DLL, EmptyNamesAreRefusedBeforeTheLoaderIsAsked) {
    // The two folder paths end in a slash and a backslash, so no file name is left after the
    // separator.
    const std::function<void (ZORV::DLL&)> cases[] = {
        [] (ZORV::DLL& loader) { loader.open (QOB::String<char> ()); },
        [] (ZORV::DLL& loader) { loader.open (text ("")); },
        [] (ZORV::DLL& loader) { loader.open (text (std::string (ZORV_DLL_PROBE_DIR) + "/")); },
        [] (ZORV::DLL& loader) { loader.open (text ("C:\\libraries\\")); },
        [] (ZORV::DLL& loader) {
            // A real library is opened first, so the empty entry name is the one thing left to
            // refuse.
            loader.open (text (EXPORT_PROBE));
            loader.link (text (""));
        },
    };
    for (const auto& attempt : cases) {
        const ChildResult child = run_in_child ([&] () {
            ZORV::DLL loader;
            attempt (loader);
            return std::string ("done");
        });
        EXPECT_THAT (child.mException, HasSubstr ("dynamic_assert failed : index >= 0 && index < size () : at "));
        EXPECT_EQ (child.mOutput, "");
    }
}

// The file name decides: a library loaded from one folder is found again
// under any other folder, which is never read.
TEST (DLL, LoadedLibraryIsFoundByItsFileName) {
    const ChildResult child = run_in_child ([] () {
        ZORV::DLL first;
        first.open (text (EXPORT_PROBE));
        ZORV::DLL second;
        // No such folder exists, so this open can succeed only by finding the library that the
        // first loader brought in.
        second.open (text ("/nonexistent-zorv-folder/libdll_probe_export.so"));
        const bool same = first.link (text (ENTRY)) == second.link (text (ENTRY));
        return std::string (same ? "same" : "different");
    });
    EXPECT_EQ (child.mException, "");
    EXPECT_EQ (child.mReport, "same");
    EXPECT_EQ (child.mOutput, "");
}

TEST (DLL, LibraryOutlivesEveryLoader) {
    const ChildResult child = run_in_child ([] () {
        void* entry = nullptr;
        {
            ZORV::DLL loader;
            loader.open (text (EXPORT_PROBE));
            // The address is kept past the loader's destruction, to be compared and called later.
            entry = loader.link (text (ENTRY));
        }
        ZORV::DLL loader;
        loader.open (text (EXPORT_PROBE));
        const bool same = loader.link (text (ENTRY)) == entry;
        loader.close ();
        // Called after close as well: had the library been unmapped, the call would crash the
        // child and the report would be empty.
        return std::string (same ? "same " : "different ") + std::to_string (call_entry (entry));
    });
    EXPECT_EQ (child.mException, "");
    EXPECT_EQ (child.mReport, "same 42");
}

TEST (DLL, SecondOpenReplacesTheLibrary) {
    const ChildResult child = run_in_child ([] () {
        ZORV::DLL loader;
        loader.open (text (EXPORT_PROBE));
        loader.open (text (SILENT_PROBE));
        // The first library is still in the process and exports this entry, so a failure here
        // shows that link asks the library opened last.
        loader.link (text (ENTRY));
        return std::string ("linked");
    });
    EXPECT_THAT (child.mException, StartsWith (FAILED_FALSE));
    EXPECT_THAT (child.mOutput, StartsWith ("function : " + ENTRY + "\n"));
}

TEST (DLL, CopiesShareOneLoader) {
    const ChildResult child = run_in_child ([] () {
        ZORV::DLL loader;
        // Copied before anything is opened, so the copy can link later only if both share one
        // state, not a handle duplicated at this point.
        ZORV::DLL copy = loader;
        loader.open (text (EXPORT_PROBE));
        std::string ret = std::to_string (call_entry (copy.link (text (ENTRY))));
        copy.close ();
        // Caught here because an exception leaving the body would discard the report, and the 42
        // with it. The message is appended instead, and mException stays empty.
        try {
            loader.link (text (ENTRY));
        } catch (const QOB::Exception& e) {
            ret += std::string (" ") + e.message ();
        }
        return ret;
    });
    EXPECT_EQ (child.mException, "");
    EXPECT_THAT (child.mReport, StartsWith ("42 dynamic_assert failed : mDLLHandle.exist () : at "));
}

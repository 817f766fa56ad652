// Splitting, normalising and taking apart paths; the current directory and
// the executable's folder.

#include "filesystem_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using filesystem_test::failed_condition;
using filesystem_test::text;
using QOB::FileSystemProc;

namespace {

std::vector<std::string> components_of (const std::string& path) {
    const QOB::Deque<QOB::String<char>> parts = FileSystemProc::decouple_path_name (text (path));
    std::vector<std::string> ret;
    // The deque is walked in order: find_pos turns the i-th place into the position that get
    // expects.
    for (QOB::int64 i = 0; i < parts.length (); i++)
        ret.push_back (text (parts.get (parts.find_pos (i))));
    return ret;
}

// Takes and returns plain strings, so that expected results can be written as literals.
std::string absolute (const std::string& path) {
    return text (FileSystemProc::absolute_path (text (path)));
}

} // namespace

TEST (PathSplit, BothSeparatorsAndOneLeadingAndTrailingSeparator) {
    using LIST = std::vector<std::string>;
    EXPECT_EQ (components_of ("a/b\\c"), (LIST{"a", "b", "c"}));
    EXPECT_EQ (components_of ("a\\b\\c"), components_of ("a/b/c"));
    // One separator at each end is dropped without leaving an empty component; a second one there
    // fails, as the next test shows.
    EXPECT_EQ (components_of ("/a/b/"), (LIST{"a", "b"}));
    EXPECT_EQ (components_of ("\\a"), (LIST{"a"}));
    // A drive is an ordinary component here, which is why ".." can cancel it in the table further
    // down.
    EXPECT_EQ (components_of ("D:/x"), (LIST{"D:", "x"}));
    EXPECT_EQ (components_of ("/"), LIST{});
    EXPECT_EQ (components_of (""), LIST{});
    // A string without a buffer counts as an empty path here, whereas file_name and parent_path
    // fail on it.
    EXPECT_TRUE (FileSystemProc::decouple_path_name (QOB::String<char> ()).empty ());
}

TEST (PathSplit, EmptyComponentsInsideFail) {
    // In "//a" and "a//" one separator is dropped at the end, and the other still encloses an
    // empty component. Mixed separators, as in "a/\\b", count the same.
    for (const char* path : {"a//b", "//a", "\\\\server\\share", "a/\\b", "a//"}) {
        SCOPED_TRACE (path);
        // Any failed condition will do: the text is not pinned, only that there is one.
        EXPECT_NE (failed_condition ([&] () { components_of (path); }), "");
        EXPECT_NE (failed_condition ([&] () { absolute (path); }), "");
    }
}

TEST (PathResolve, DotsDropAndDoubleDotsCancelOrStayInFront) {
    // resolve_path_parts gives indices into parts rather than names, so the expected lists are the
    // positions of the components that survive.
    const auto resolved = [] (const std::string& path) {
        const QOB::Deque<QOB::String<char>> parts = FileSystemProc::decouple_path_name (text (path));
        const QOB::Deque<QOB::int64> kept = FileSystemProc::resolve_path_parts (parts);
        std::vector<QOB::int64> ret;
        for (QOB::int64 i = 0; i < kept.length (); i++)
            ret.push_back (kept.get (kept.find_pos (i)));
        return ret;
    };
    using LIST = std::vector<QOB::int64>;
    EXPECT_EQ (resolved ("a/./b"), (LIST{0, 2}));
    // The parts are a=0, b=1, ..=2, c=3. The ".." removes b and itself, which leaves 0 and 3.
    EXPECT_EQ (resolved ("a/b/../c"), (LIST{0, 3}));
    EXPECT_EQ (resolved ("../../a"), (LIST{0, 1, 2}));
    // The first ".." cancels a; the second finds nothing left to cancel and stays, so 2 and 3
    // remain.
    EXPECT_EQ (resolved ("a/../../b"), (LIST{2, 3}));
}

TEST (PathAbsolute, TableOfThePathRules) {
    struct CASE {
        const char* mInput;
        const char* mResult;
    };
    // No input starts with a dot, so no row depends on the current directory. Results use "/" and
    // end in one, except where nothing is left: "D:/.." and "a/.." become empty, while "a/../.."
    // keeps one ".." as "../". After a leading separator ".." stays too, as in "/../x/".
    for (const CASE& i : {
             CASE{"D:/data/./set/../out", "D:/data/out/"},
             CASE{"D:\\data\\set\\", "D:/data/set/"},
             CASE{"data/x", "data/x/"},
             CASE{"a\\b/c", "a/b/c/"},
             CASE{"/a/b/", "/a/b/"},
             CASE{"\\a\\b", "/a/b/"},
             CASE{"/", "/"},
             CASE{"", ""},
             CASE{"a/../..", "../"},
             CASE{"D:/..", ""},
             CASE{"a/..", ""},
             CASE{"/../x", "/../x/"},
         }) {
        SCOPED_TRACE (i.mInput);
        EXPECT_EQ (absolute (i.mInput), i.mResult);
    }
}

TEST (PathAbsolute, OnlyALeadingDotBringsInTheCurrentDirectory) {
    const filesystem_test::TempFolder folder;
    std::filesystem::create_directories (folder / "work/run");
    const filesystem_test::WorkingDirectory inside (folder / "work/run");
    // The expected folders are read back from the system instead of taken from folder, because the
    // temporary path may itself run through a symbolic link that the system resolves.
    const std::string run_folder = std::filesystem::current_path ().string ();
    const std::string work_folder = std::filesystem::current_path ().parent_path ().string ();
    EXPECT_EQ (absolute ("./x"), run_folder + "/x/");
    // From work/run the ".." cancels run, so x lands in work.
    EXPECT_EQ (absolute ("../x"), work_folder + "/x/");
    EXPECT_EQ (absolute ("."), run_folder + "/");
    EXPECT_EQ (absolute ("./a/./b/.."), run_folder + "/a/");
    // The first component is x, not a dot, so the result stays relative even though ".." follows.
    EXPECT_EQ (absolute ("x/../y"), "y/");
    EXPECT_EQ (absolute ("x/./."), "x/");
}

TEST (PathAbsolute, TheRootIsNotDoubled) {
    // At the root the current directory is already "/" alone; adding a separator regardless would
    // give "//x/".
    const filesystem_test::WorkingDirectory at_root ("/");
    EXPECT_EQ (text (FileSystemProc::current_directory ()), "/");
    EXPECT_EQ (absolute ("./x"), "/x/");
    EXPECT_EQ (absolute ("."), "/");
}

TEST (PathAbsolute, ResultIsSizedFromItsInput) {
    // The whole path has 5002 characters, more than Linux's PATH_MAX of 4096, so a fixed buffer of
    // that size would cut it or fail. The path is only text here and need not exist.
    const std::string long_folder (3000, 'a');
    const std::string long_name (2000, 'b');
    EXPECT_EQ (absolute ("/" + long_folder + "/" + long_name), "/" + long_folder + "/" + long_name + "/");
}

TEST (PathParts, FileNameAndParentPath) {
    struct CASE {
        const char* mPath;
        const char* mName;
        const char* mParent;
    };
    // The split is at the last separator of either kind, and the parent keeps its separators as
    // written. A trailing separator therefore gives an empty name, and "/a" an empty parent, not
    // "/".
    for (const CASE& i : {
             CASE{"D:\\a\\b.txt", "b.txt", "D:\\a"},
             CASE{"D:\\a\\", "", "D:\\a"},
             CASE{"b.txt", "b.txt", ""},
             CASE{"/a/b\\c.json", "c.json", "/a/b"},
             CASE{"/a", "a", ""},
             CASE{"/", "", ""},
             CASE{"", "", ""},
         }) {
        SCOPED_TRACE (i.mPath);
        EXPECT_EQ (text (FileSystemProc::file_name (text (i.mPath))), i.mName);
        EXPECT_EQ (text (FileSystemProc::parent_path (text (i.mPath))), i.mParent);
    }
    const std::string long_path = "/" + std::string (3000, 'p') + "/" + std::string (2000, 'n');
    EXPECT_EQ (text (FileSystemProc::file_name (text (long_path))), std::string (2000, 'n'));
    EXPECT_EQ (text (FileSystemProc::parent_path (text (long_path))), "/" + std::string (3000, 'p'));
}

TEST (PathParts, APathWithoutBufferFails) {
    // Unlike the row of empty strings above, which has a buffer and gives empty results, a string
    // without one fails.
    EXPECT_EQ (failed_condition ([] () { FileSystemProc::file_name (QOB::String<char> ()); }), "mString.size () > 0");
    EXPECT_EQ (failed_condition ([] () { FileSystemProc::parent_path (QOB::String<char> ()); }), "mString.size () > 0");
}

TEST (PathFolders, CurrentDirectoryEndsInOneSeparator) {
    const filesystem_test::TempFolder folder;
    const filesystem_test::WorkingDirectory inside (folder.path ());
    // Comparing the whole text also rules out a doubled separator at the end.
    EXPECT_EQ (text (FileSystemProc::current_directory ()), std::filesystem::current_path ().string () + "/");
}

TEST (PathFolders, ModuleFileNameIsTheExecutablesFolderMadeOnce) {
    const QOB::String<char>& module_folder = QOB::module_file_name ();
    // Equal addresses show that both calls return the same object rather than a fresh string each
    // time.
    EXPECT_EQ (&module_folder, &QOB::module_file_name ());
    // On Linux /proc/self/exe links to the running executable, which gives the expected folder
    // independently of the library.
    EXPECT_EQ (text (module_folder), std::filesystem::read_symlink ("/proc/self/exe").parent_path ().string () + "/");
}

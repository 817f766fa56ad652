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
    const QOB::Deque<QOB::String<char>> r1x = FileSystemProc::decouple_path_name (text (path));
    std::vector<std::string> ret;
    for (QOB::int64 i = 0; i < r1x.length (); i++)
        ret.push_back (text (r1x.get (r1x.find_pos (i))));
    return ret;
}

std::string absolute (const std::string& path) {
    return text (FileSystemProc::absolute_path (text (path)));
}

} // namespace

TEST (PathSplit, BothSeparatorsAndOneLeadingAndTrailingSeparator) {
    using LIST = std::vector<std::string>;
    EXPECT_EQ (components_of ("a/b\\c"), (LIST{"a", "b", "c"}));
    EXPECT_EQ (components_of ("a\\b\\c"), components_of ("a/b/c"));
    EXPECT_EQ (components_of ("/a/b/"), (LIST{"a", "b"}));
    EXPECT_EQ (components_of ("\\a"), (LIST{"a"}));
    EXPECT_EQ (components_of ("D:/x"), (LIST{"D:", "x"}));
    EXPECT_EQ (components_of ("/"), LIST{});
    EXPECT_EQ (components_of (""), LIST{});
    EXPECT_TRUE (FileSystemProc::decouple_path_name (QOB::String<char> ()).empty ());
}

TEST (PathSplit, EmptyComponentsInsideFail) {
    for (const char* path : {"a//b", "//a", "\\\\server\\share", "a/\\b", "a//"}) {
        SCOPED_TRACE (path);
        EXPECT_NE (failed_condition ([&] () { components_of (path); }), "");
        EXPECT_NE (failed_condition ([&] () { absolute (path); }), "");
    }
}

TEST (PathResolve, DotsDropAndDoubleDotsCancelOrStayInFront) {
    const auto resolved = [] (const std::string& path) {
        const QOB::Deque<QOB::String<char>> r1x = FileSystemProc::decouple_path_name (text (path));
        const QOB::Deque<QOB::int64> r2x = FileSystemProc::resolve_path_parts (r1x);
        std::vector<QOB::int64> ret;
        for (QOB::int64 i = 0; i < r2x.length (); i++)
            ret.push_back (r2x.get (r2x.find_pos (i)));
        return ret;
    };
    using LIST = std::vector<QOB::int64>;
    EXPECT_EQ (resolved ("a/./b"), (LIST{0, 2}));
    EXPECT_EQ (resolved ("a/b/../c"), (LIST{0, 3}));
    EXPECT_EQ (resolved ("../../a"), (LIST{0, 1, 2}));
    EXPECT_EQ (resolved ("a/../../b"), (LIST{2, 3}));
}

TEST (PathAbsolute, TableOfThePathRules) {
    struct CASE {
        const char* mInput;
        const char* mResult;
    };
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
    const filesystem_test::TempFolder r1x;
    std::filesystem::create_directories (r1x / "work/run");
    const filesystem_test::WorkingDirectory r2x (r1x / "work/run");
    const std::string r3x = std::filesystem::current_path ().string ();
    const std::string r4x = std::filesystem::current_path ().parent_path ().string ();
    EXPECT_EQ (absolute ("./x"), r3x + "/x/");
    EXPECT_EQ (absolute ("../x"), r4x + "/x/");
    EXPECT_EQ (absolute ("."), r3x + "/");
    EXPECT_EQ (absolute ("./a/./b/.."), r3x + "/a/");
    EXPECT_EQ (absolute ("x/../y"), "y/");
    EXPECT_EQ (absolute ("x/./."), "x/");
}

TEST (PathAbsolute, TheRootIsNotDoubled) {
    const filesystem_test::WorkingDirectory r1x ("/");
    EXPECT_EQ (text (FileSystemProc::current_directory ()), "/");
    EXPECT_EQ (absolute ("./x"), "/x/");
    EXPECT_EQ (absolute ("."), "/");
}

TEST (PathAbsolute, ResultIsSizedFromItsInput) {
    const std::string r1x (3000, 'a');
    const std::string r2x (2000, 'b');
    EXPECT_EQ (absolute ("/" + r1x + "/" + r2x), "/" + r1x + "/" + r2x + "/");
}

TEST (PathParts, FileNameAndParentPath) {
    struct CASE {
        const char* mPath;
        const char* mName;
        const char* mParent;
    };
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
    const std::string r1x = "/" + std::string (3000, 'p') + "/" + std::string (2000, 'n');
    EXPECT_EQ (text (FileSystemProc::file_name (text (r1x))), std::string (2000, 'n'));
    EXPECT_EQ (text (FileSystemProc::parent_path (text (r1x))), "/" + std::string (3000, 'p'));
}

TEST (PathParts, APathWithoutBufferFails) {
    EXPECT_EQ (failed_condition ([] () { FileSystemProc::file_name (QOB::String<char> ()); }), "mString.size () > 0");
    EXPECT_EQ (failed_condition ([] () { FileSystemProc::parent_path (QOB::String<char> ()); }), "mString.size () > 0");
}

TEST (PathFolders, CurrentDirectoryEndsInOneSeparator) {
    const filesystem_test::TempFolder r1x;
    const filesystem_test::WorkingDirectory r2x (r1x.path ());
    EXPECT_EQ (text (FileSystemProc::current_directory ()), std::filesystem::current_path ().string () + "/");
}

TEST (PathFolders, ModuleFileNameIsTheExecutablesFolderMadeOnce) {
    const QOB::String<char>& r1x = QOB::module_file_name ();
    EXPECT_EQ (&r1x, &QOB::module_file_name ());
    EXPECT_EQ (text (r1x), std::filesystem::read_symlink ("/proc/self/exe").parent_path ().string () + "/");
}

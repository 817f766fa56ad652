/*
 * Loads JSON from files on disk and separates two outcomes: a path with no readable file gives an
 * empty handle, while a file whose content does not parse throws. write creates a file in the
 * test's own folder and returns its path as a library string, ready for load_file.
 */
#include "serialization_support.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace QOB;
using namespace serialization_test;

namespace {

// A fresh folder for the files of one test, removed with its files after it.
class JsonLoadFile : public testing::Test {
protected:
    void SetUp () override {
        char pattern[] = "/tmp/json_load_file_XXXXXX";
        ASSERT_NE (mkdtemp (pattern), nullptr);
        mFolder = pattern;
    }

    void TearDown () override {
        // rmdir removes only an empty folder, so every file a test creates has to be listed in
        // mNames; write does this.
        for (const std::string& name : mNames)
            std::remove ((mFolder + "/" + name).c_str ());
        rmdir (mFolder.c_str ());
    }

    String<char> write (const std::string& name, const std::string& bytes) {
        mNames.push_back (name);
        std::ofstream (mFolder + "/" + name, std::ios::binary) << bytes;
        return path (name);
    }

    String<char> path (const std::string& name) const {
        const std::string full = mFolder + "/" + name;
        // The string is made at its full length and then filled one character at a time.
        String<char> ret (int64 (full.size ()));
        for (size_t i = 0; i < full.size (); i++)
            ret.get (int64 (i)) = full[i];
        return ret;
    }

    std::string mFolder;
    std::vector<std::string> mNames;
};

} // namespace

TEST_F (JsonLoadFile, ParsesTheWholeFile) {
    // The byte-order mark before the root and the line end after it are both accepted.
    const JsonParser document = JsonParser::load_file (write ("a.json", "\xEF\xBB\xBF{\"k\": [1, \"two\"]}\r\n"));
    const Array<JsonParser> list = document.child (u8 ("k")).child_list ();
    ASSERT_EQ (list.length (), 2);
    EXPECT_EQ (list[0].value (int64 (0)), 1);
    EXPECT_EQ (text_of (list[1].value ()), "two");
}

TEST_F (JsonLoadFile, NoFileGivesTheEmptyHandle) {
    // A missing file, and the folder itself.
    for (const JsonParser& document :
         {JsonParser::load_file (path ("missing.json")), JsonParser::load_file (path (""))}) {
        // The handle has no document behind it and no node number, so lookups on it still chain
        // and typed reads give their default.
        EXPECT_FALSE (JsonParserProbe::has_heap (document));
        EXPECT_EQ (JsonParserProbe::index (document), VAR_NONE);
        EXPECT_EQ (document.child (u8 ("k")).value (int64 (7)), 7);
    }
}

TEST_F (JsonLoadFile, EmptyFilesFailLikeEmptyTexts) {
    // These files exist, so they throw where a missing file would not. The second holds only a
    // byte-order mark and white space, which is still no value.
    EXPECT_THROW (JsonParser::load_file (write ("empty.json", "")), Exception);
    EXPECT_THROW (JsonParser::load_file (write ("blank.json", "\xEF\xBB\xBF \r\n\t")), Exception);
    EXPECT_THROW (JsonParser::load_file (write ("bad.json", "{\"k\":}")), Exception);
}

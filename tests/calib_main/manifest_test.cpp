// The calibration manifest's exact bytes from the shared upload-manifest
// writer: the four sizes that the upload stage sees for the flag sets.

#include "qob_filesystem.hpp"
#include "calib_run.hpp"

#include "filing/UploadManifest.hpp"

#include <gtest/gtest.h>

namespace calib_test {
namespace {

// Converts the expected file names to the list type that the manifest writer takes, keeping their
// order.
QOB::ArrayList<QOB::String<char>> names (const std::vector<std::string>& values) {
    QOB::ArrayList<QOB::String<char>> ret;
    for (const std::string& i : values)
        ret.add (QOB::String<char> (i.c_str ()));
    return ret;
}

TEST (CalibManifest, ListsEachFiledResultWithItsKind) {
    struct Case {
        Filed mFiled;
        std::size_t mSize;
    };
    const TemporaryFolder folder;
    const fs::path manifest_path = folder.path () / "upload.part5.json";
    // The sizes can be worked out: an empty manifest has 21 bytes, and an entry adds 48 plus the
    // length of its name, less one for the first, which has no comma. The shading result alone
    // gives 21 + 47 + 16 = 84.
    for (const Case& i : {Case{{false, false, false}, 21}, Case{{false, false, true}, 84},
                          Case{{true, false, false}, 591}, Case{{true, true, true}, 787}}) {
        SCOPED_TRACE (i.mSize);
        std::vector<ZORV::UploadEntry> entries;
        // A list that is switched off is passed empty and adds nothing. The order of the three
        // calls sets the order in the manifest and has to match filed_entries.
        ZORV::add_upload_entries (entries, "calib/",
                                  names (i.mFiled.mCalib ? CALIB_FILES : std::vector<std::string> ()), 13);
        ZORV::add_upload_entries (entries, "calib/",
                                  names (i.mFiled.mAnalysis ? ANALYSIS_FILES : std::vector<std::string> ()), 14);
        ZORV::add_upload_entries (entries, "calib/",
                                  names (i.mFiled.mShading ? SHADING_FILES : std::vector<std::string> ()), 14);
        ZORV::write_upload_manifest (
            ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (QOB::String<char> (manifest_path.c_str ()))),
            QOB::String<char> (manifest_path.c_str ()), entries, 1 << 16);
        const std::string manifest = read_file (manifest_path);
        EXPECT_EQ (manifest, manifest_text (filed_entries (i.mFiled)));
        // The fixed size also catches a change of length made alike in the writer and in
        // manifest_text.
        EXPECT_EQ (manifest.size (), i.mSize);
    }
}

} // namespace
} // namespace calib_test

#pragma once

// A run that plays while its project is moved away and another project is
// put at its path. The settings loader, given the run's working path, must
// read the run's "setting.xml", wherever the run's folder now lies.

#include "frame_support.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ContainedRun.hpp"
#include "frame/SettingKey.hpp"

#include <optional>
#include <string>

namespace frame_test {

// The value of "mFileWriterBufferSize" in the run's copy and in the other
// project's.
constexpr QOB::int64 RUNS_VALUE = 1;
constexpr QOB::int64 OTHERS_VALUE = 2;

inline void put_setting (const fs::path& folder, const QOB::int64& value) {
    fs::create_directories (folder);
    write_file (folder / "setting.xml", "<_Quorlane><SampleProcess><mFileWriterBufferSize value=\"" +
                                            std::to_string (value) + "\"/></SampleProcess></_Quorlane>");
}

// What the settings loader reads for path: RUNS_VALUE, OTHERS_VALUE, or 0
// where no copy holds the key.
inline QOB::int64 setting_read (const std::string& path) {
    const QOB::XmlParser merged = ZORV::ConsistencyProc::load_Quorlane_setting_xml (text (path));
    return ZORV::read_setting_value (
        merged.child (QOB::Plain<QOB::uint8> ("_Quorlane")).child (QOB::Plain<QOB::uint8> ("SampleProcess")),
        "mFileWriterBufferSize", 0);
}

// "<root>/scan/" opened by a run that plays on this thread for the
// fixture's life, then moved to "<root>/moved/"; the other project stands
// at "<root>/scan/", and "<root>/x/" is an empty folder beside it. The
// current directory holds no copy.
class MovedRun : public testing::Test {
protected:
    MovedRun () : mCurrent (mCwd.path ()) {
        put_setting (mRoot.path () / "scan", RUNS_VALUE);
        mPlaying.emplace (mRun, text (working_path ()), ZORV::ContainedRun::Phase::RUN);
        fs::rename (mRoot.path () / "scan", mRoot.path () / "moved");
        put_setting (mRoot.path () / "scan", OTHERS_VALUE);
        fs::create_directories (mRoot.path () / "x");
    }

    // The root without its trailing separator.
    std::string root () const { return mRoot.path ().string (); }

    std::string working_path () const { return root () + "/scan/"; }

    TempFolder mRoot;
    TempFolder mCwd;
    CurrentDirectory mCurrent;
    ZORV::ContainedRun mRun;
    std::optional<ZORV::ContainedRun::Scope> mPlaying;
};

} // namespace frame_test

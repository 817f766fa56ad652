#include "video_transfer/VideoTransferRecords.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "filing/ResultLinks.hpp"
#include "filing/RunOutputs.hpp"
#include "project/StitchData.hpp"

#include "qob_debugger.hpp"

#include <optional>
#include <vector>

namespace ZORV {

namespace {

using QOB::int64;
using QOB::uint8;
using QOB::VAR_NONE;

constexpr char REQUEST_FILE[] = "extras/required_videos.json";
constexpr char STITCH_DATA_FILE[] = "caches/stitch_data.json";

// name + suffix in the room of a composed text, kept without the spare room.
QOB::String<char> output_name (const QOB::String<char>& name, const QOB::Plain<char>& suffix) {
    const QOB::String<char> r1x = QOB::String<char>::make (name, suffix);
    return QOB::String<char> (&r1x.get (0));
}

// working_path + folder + name in the room of a composed text; one that
// does not fit is named first, as member of file.
QOB::String<char> composed_path (const QOB::String<char>& file, const QOB::Plain<char>& member,
                                 const QOB::String<char>& working_path, const QOB::String<char>& folder,
                                 const QOB::String<char>& name) {
    ConsistencyProc::report_overlong_text (file, member, "a path",
                                           working_path.length () + folder.length () + name.length ());
    return QOB::String<char>::make (working_path, folder, name);
}

// A source of a conversion as its check found it: the value the stitch
// data gives, and the file it leads to, if any.
struct CheckedSource {
    QOB::String<char> mValue;
    std::optional<FileIdentity> mFile;
};

// The outputs of one conversion, each checked where it lies in the project
// and added to outputs, then the sources that its entry reads (the plain
// entry no "src4"), each checked too and kept in sources, for the check
// that no source is an output of the run.
void check_conversion_files (const ProjectFolder& project, const VideoConversionRecord& conversion, const bool& hdr,
                             RunOutputs& outputs, std::vector<CheckedSource>& sources) {
    const ConversionPaths paths = conversion_paths (project.working_path (), conversion);
    const QOB::String<char> folder = QOB::String<char> (QOB::Plain<char> ("caches/videos/"));
    outputs.add (folder + conversion.mMp4File, project.check_output (paths.mMp4File));
    outputs.add (folder + conversion.mIosMp4File, project.check_output (paths.mIosMp4File));
    outputs.add (folder + conversion.mFlvFile, project.check_output (paths.mFlvFile));
    std::vector<const QOB::String<char>*> read = {&conversion.mSrc3};
    if (hdr)
        read.push_back (&conversion.mSrc4);
    read.push_back (&conversion.mSrc1);
    read.push_back (&conversion.mSrc2);
    for (const QOB::String<char>* i : read)
        sources.push_back (CheckedSource{*i, project.check_named_input (*i)});
}

// The three outputs of every conversion, as file names in caches/videos/.
QOB::ArrayList<QOB::String<char>> conversion_outputs (const QOB::Array<VideoConversionRecord>& conversions) {
    QOB::ArrayList<QOB::String<char>> ret (3 * conversions.length ());
    for (const VideoConversionRecord& i : conversions) {
        ret.add (i.mMp4File);
        ret.add (i.mIosMp4File);
        ret.add (i.mFlvFile);
    }
    return ret;
}

} // namespace

QOB::Array<StitchedVideoRecord> read_stitched_videos (const QOB::JsonParser& root,
                                                      const QOB::String<char>& working_path) {
    const StitchRecordReader r1x (working_path);
    const QOB::Array<QOB::JsonParser> r2x = stitch_data_records (root, "video_file");
    QOB::Array<StitchedVideoRecord> ret (r2x.length ());
    for (int64 i = 0; i < r2x.length (); i++) {
        StitchedVideoRecord& r3x = ret[i];
        r3x.mDst1 = r1x.text (r2x[i], "dst1");
        r3x.mDst3 = r1x.text (r2x[i], "dst3");
        r3x.mDst4 = r1x.text (r2x[i], "dst4");
        r3x.mName = r1x.name (r2x[i], "name");
        r3x.mHdr = r1x.flag (r2x[i], "hdr");
        r3x.mSrc1 = r1x.path (r2x[i], "src1");
        r3x.mSrc2 = r1x.path (r2x[i], "src2");
        r3x.mSrc3 = r1x.path (r2x[i], "src3");
        r3x.mSrc4 = r1x.path (r2x[i], "src4");
        r3x.mCon = r1x.text (r2x[i], "con");
    }
    return ret;
}

QOB::Set<QOB::String<uint8>> index_stitched_videos (const QOB::Array<StitchedVideoRecord>& records) {
    QOB::Set<QOB::String<uint8>> ret (records.length ());
    for (int64 i = 0; i < records.length (); i++)
        ret.add (records[i].mName, i);
    return ret;
}

QOB::Array<RequiredVideoRecord> read_required_videos (const QOB::JsonParser& root,
                                                      const QOB::String<char>& working_path) {
    const QOB::String<char> r3x = working_path + QOB::Plain<char> (REQUEST_FILE);
    const QOB::Array<QOB::JsonParser> r1x = root.child (QOB::Plain<uint8> ("required_videos")).child_list ();
    QOB::Array<RequiredVideoRecord> ret (r1x.length ());
    for (int64 i = 0; i < r1x.length (); i++) {
        RequiredVideoRecord& r2x = ret[i];
        r2x.mName = r1x[i].child (QOB::Plain<uint8> ("name")).value (QOB::String<uint8> ());
        ConsistencyProc::check_utf8_text (r3x, "name", r2x.mName);
        r2x.mX = r1x[i].child (QOB::Plain<uint8> ("x")).value (int64 (-1));
        r2x.mY = r1x[i].child (QOB::Plain<uint8> ("y")).value (int64 (-1));
        r2x.mWidth = r1x[i].child (QOB::Plain<uint8> ("width")).value (int64 (-1));
        r2x.mHeight = r1x[i].child (QOB::Plain<uint8> ("height")).value (int64 (-1));
    }
    return ret;
}

QOB::Array<VideoConversionRecord> match_required_videos (const QOB::Array<RequiredVideoRecord>& requests,
                                                         const QOB::Array<StitchedVideoRecord>& records,
                                                         const QOB::Set<QOB::String<uint8>>& index,
                                                         const ProjectFolder& project) {
    const QOB::String<char> r1x = project.working_path () + QOB::Plain<char> (REQUEST_FILE);
    QOB::Array<VideoConversionRecord> ret (requests.length ());
    // Every output name made so far, the outputs as their checks found them,
    // and the sources each conversion reads.
    QOB::Set<QOB::String<char>> rax (3 * requests.length ());
    RunOutputs outputs (project);
    std::vector<CheckedSource> sources;
    for (int64 i = 0; i < requests.length (); i++) {
        // In the local code page first, so that a refusal can name it.
        const QOB::String<char> r4x = ConsistencyProc::checked_local_text (r1x, "name", requests[i].mName);
        const int64 ix = index.map (requests[i].mName);
        if (ix == VAR_NONE)
            ConsistencyProc::report_refused_value (r1x, "name", r4x);
        dynamic_assert (ix != VAR_NONE);
        VideoConversionRecord& r2x = ret[i];
        const StitchedVideoRecord& r3x = records[ix];
        r2x.mStitchIndex = ix;
        r2x.mSrc3 = r3x.mSrc3;
        r2x.mSrc4 = r3x.mSrc4;
        r2x.mSrc1 = r3x.mSrc1;
        r2x.mSrc2 = r3x.mSrc2;
        // "-ios.mp4" is the longest suffix.
        ConsistencyProc::report_overlong_text (r1x, "name", "an output name", r4x.length () + 8);
        r2x.mMp4File = output_name (r4x, ".mp4");
        r2x.mIosMp4File = output_name (r4x, "-ios.mp4");
        r2x.mFlvFile = output_name (r4x, ".flv");
        for (const QOB::String<char>* k : {&r2x.mMp4File, &r2x.mFlvFile, &r2x.mIosMp4File})
            ConsistencyProc::check_relative_name (r1x, *k);
        // "A" and "A-ios" would both make "A-ios.mp4".
        for (const QOB::String<char>* k : {&r2x.mMp4File, &r2x.mFlvFile, &r2x.mIosMp4File})
            ConsistencyProc::check_unique_output (r1x, *k, rax);
        // Here, before the pool: on a worker a refusal would be too late.
        check_conversion_files (project, r2x, r3x.mHdr, outputs, sources);
    }
    // No source that a conversion reads is an output that the run erases
    // first, another conversion's included.
    const QOB::String<char> stitch_data = project.working_path () + QOB::Plain<char> (STITCH_DATA_FILE);
    for (const CheckedSource& i : sources)
        outputs.check_input (stitch_data, i.mValue, i.mFile);
    return ret;
}

ConversionPaths conversion_paths (const QOB::String<char>& working_path, const VideoConversionRecord& conversion) {
    const QOB::String<char> r1x = working_path + QOB::Plain<char> (STITCH_DATA_FILE);
    const QOB::String<char> r2x = working_path + QOB::Plain<char> (REQUEST_FILE);
    const QOB::String<char> r3x;
    const QOB::String<char> r4x = QOB::String<char> (QOB::Plain<char> ("caches/videos/"));
    ConversionPaths ret;
    ret.mSrc3 = composed_path (r1x, "src3", working_path, r3x, conversion.mSrc3);
    ret.mSrc4 = composed_path (r1x, "src4", working_path, r3x, conversion.mSrc4);
    ret.mSrc1 = composed_path (r1x, "src1", working_path, r3x, conversion.mSrc1);
    ret.mSrc2 = composed_path (r1x, "src2", working_path, r3x, conversion.mSrc2);
    ret.mMp4File = composed_path (r2x, "name", working_path, r4x, conversion.mMp4File);
    ret.mIosMp4File = composed_path (r2x, "name", working_path, r4x, conversion.mIosMp4File);
    ret.mFlvFile = composed_path (r2x, "name", working_path, r4x, conversion.mFlvFile);
    return ret;
}

void erase_conversion_outputs (const ProjectFolder& project, const QOB::Array<VideoConversionRecord>& conversions) {
    erase_result_files (project, project.working_path () + QOB::Plain<char> ("caches/videos/"),
                        conversion_outputs (conversions));
}

QOB::ArrayList<QOB::String<char>> enum_delivered_videos (const int64& record_count,
                                                         const QOB::Array<VideoConversionRecord>& conversions) {
    QOB::ArrayList<QOB::String<char>> ret (4 * record_count);
    if (conversions.length () == 0)
        return ret;
    for (const VideoConversionRecord& i : conversions) {
        ret.add (i.mMp4File);
        ret.add (i.mFlvFile);
    }
    ret.add (QOB::String<char> (QOB::Plain<char> ("videos_hdr_param.json")));
    return ret;
}

} // namespace ZORV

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
    const QOB::String<char> composed = QOB::String<char>::make (name, suffix);
    return QOB::String<char> (&composed.get (0));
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
    const StitchRecordReader reader (working_path);
    const QOB::Array<QOB::JsonParser> entries = stitch_data_records (root, "video_file");
    QOB::Array<StitchedVideoRecord> ret (entries.length ());
    for (int64 i = 0; i < entries.length (); i++) {
        StitchedVideoRecord& record = ret[i];
        record.mDst1 = reader.text (entries[i], "dst1");
        record.mDst3 = reader.text (entries[i], "dst3");
        record.mDst4 = reader.text (entries[i], "dst4");
        record.mName = reader.name (entries[i], "name");
        record.mHdr = reader.flag (entries[i], "hdr");
        record.mSrc1 = reader.path (entries[i], "src1");
        record.mSrc2 = reader.path (entries[i], "src2");
        record.mSrc3 = reader.path (entries[i], "src3");
        record.mSrc4 = reader.path (entries[i], "src4");
        record.mCon = reader.text (entries[i], "con");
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
    const QOB::String<char> request_file = working_path + QOB::Plain<char> (REQUEST_FILE);
    const QOB::Array<QOB::JsonParser> entries = root.child (QOB::Plain<uint8> ("required_videos")).child_list ();
    QOB::Array<RequiredVideoRecord> ret (entries.length ());
    for (int64 i = 0; i < entries.length (); i++) {
        RequiredVideoRecord& request = ret[i];
        request.mName = entries[i].child (QOB::Plain<uint8> ("name")).value (QOB::String<uint8> ());
        ConsistencyProc::check_utf8_text (request_file, "name", request.mName);
        request.mX = entries[i].child (QOB::Plain<uint8> ("x")).value (int64 (-1));
        request.mY = entries[i].child (QOB::Plain<uint8> ("y")).value (int64 (-1));
        request.mWidth = entries[i].child (QOB::Plain<uint8> ("width")).value (int64 (-1));
        request.mHeight = entries[i].child (QOB::Plain<uint8> ("height")).value (int64 (-1));
    }
    return ret;
}

QOB::Array<VideoConversionRecord> match_required_videos (const QOB::Array<RequiredVideoRecord>& requests,
                                                         const QOB::Array<StitchedVideoRecord>& records,
                                                         const QOB::Set<QOB::String<uint8>>& index,
                                                         const ProjectFolder& project) {
    const QOB::String<char> request_file = project.working_path () + QOB::Plain<char> (REQUEST_FILE);
    QOB::Array<VideoConversionRecord> ret (requests.length ());
    // Every output name made so far, the outputs as their checks found them,
    // and the sources each conversion reads.
    QOB::Set<QOB::String<char>> output_names (3 * requests.length ());
    RunOutputs outputs (project);
    std::vector<CheckedSource> sources;
    for (int64 i = 0; i < requests.length (); i++) {
        // In the local code page first, so that a refusal can name it.
        const QOB::String<char> local_name =
            ConsistencyProc::checked_local_text (request_file, "name", requests[i].mName);
        const int64 ix = index.map (requests[i].mName);
        if (ix == VAR_NONE)
            ConsistencyProc::report_refused_value (request_file, "name", local_name);
        dynamic_assert (ix != VAR_NONE);
        VideoConversionRecord& conversion = ret[i];
        const StitchedVideoRecord& stitched = records[ix];
        conversion.mStitchIndex = ix;
        conversion.mSrc3 = stitched.mSrc3;
        conversion.mSrc4 = stitched.mSrc4;
        conversion.mSrc1 = stitched.mSrc1;
        conversion.mSrc2 = stitched.mSrc2;
        // "-ios.mp4" is the longest suffix.
        ConsistencyProc::report_overlong_text (request_file, "name", "an output name", local_name.length () + 8);
        conversion.mMp4File = output_name (local_name, ".mp4");
        conversion.mIosMp4File = output_name (local_name, "-ios.mp4");
        conversion.mFlvFile = output_name (local_name, ".flv");
        for (const QOB::String<char>* k : {&conversion.mMp4File, &conversion.mFlvFile, &conversion.mIosMp4File})
            ConsistencyProc::check_relative_name (request_file, *k);
        // "A" and "A-ios" would both make "A-ios.mp4".
        for (const QOB::String<char>* k : {&conversion.mMp4File, &conversion.mFlvFile, &conversion.mIosMp4File})
            ConsistencyProc::check_unique_output (request_file, *k, output_names);
        // Here, before the pool: on a worker a refusal would be too late.
        check_conversion_files (project, conversion, stitched.mHdr, outputs, sources);
    }
    // No source that a conversion reads is an output that the run erases
    // first, another conversion's included.
    const QOB::String<char> stitch_data = project.working_path () + QOB::Plain<char> (STITCH_DATA_FILE);
    for (const CheckedSource& i : sources)
        outputs.check_input (stitch_data, i.mValue, i.mFile);
    return ret;
}

ConversionPaths conversion_paths (const QOB::String<char>& working_path, const VideoConversionRecord& conversion) {
    const QOB::String<char> stitch_data_file = working_path + QOB::Plain<char> (STITCH_DATA_FILE);
    const QOB::String<char> request_file = working_path + QOB::Plain<char> (REQUEST_FILE);
    const QOB::String<char> no_folder;
    const QOB::String<char> videos_folder = QOB::String<char> (QOB::Plain<char> ("caches/videos/"));
    ConversionPaths ret;
    ret.mSrc3 = composed_path (stitch_data_file, "src3", working_path, no_folder, conversion.mSrc3);
    ret.mSrc4 = composed_path (stitch_data_file, "src4", working_path, no_folder, conversion.mSrc4);
    ret.mSrc1 = composed_path (stitch_data_file, "src1", working_path, no_folder, conversion.mSrc1);
    ret.mSrc2 = composed_path (stitch_data_file, "src2", working_path, no_folder, conversion.mSrc2);
    ret.mMp4File = composed_path (request_file, "name", working_path, videos_folder, conversion.mMp4File);
    ret.mIosMp4File = composed_path (request_file, "name", working_path, videos_folder, conversion.mIosMp4File);
    ret.mFlvFile = composed_path (request_file, "name", working_path, videos_folder, conversion.mFlvFile);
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

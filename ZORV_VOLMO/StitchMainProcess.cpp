#include "StitchMainProcess.hpp"

#include "native/GuardedJob.hpp"
#include "native/PoolPass.hpp"
#include "native/DataConverterScript.hpp"
#include "native/LibraryObject.hpp"
#include "project/ImagesJson.hpp"
#include "filing/DeliveredVideos.hpp"
#include "STLStreamLogger.hpp"
#include "project/StitchData.hpp"
#include "project/VideosHdrParam.hpp"

#include "qob_images.hpp"

namespace ZORV {

namespace {

using Implement = StitchMainProcess::Private::Implement;
using QOB::int32;
using QOB::int64;
using QOB::uint8;

constexpr char SRC1_KEYS[4][7] = {"src1_0", "src1_1", "src1_2", "src1_3"};
constexpr char SRC2_KEYS[4][7] = {"src2_0", "src2_1", "src2_2", "src2_3"};

// The library takes every path as one zero-terminated text.
const char* text_of (const QOB::String<char>& path) {
    return &path.get (0);
}

QOB::String<char> stitch_data_file (const QOB::String<char>& working_path) {
    return working_path + QOB::Plain<char> ("caches/stitch_data.json");
}

// Two records of one run that would write one output file are refused: their
// workers would write it at the same time. outputs maps each output, as a
// normalised path (two spellings of one file are one output), to the record
// that writes it.
void refuse_shared_output (QOB::Set<QOB::String<char>>& outputs, const QOB::String<char>& output, const int64& record,
                           const QOB::String<char>& file) {
    const QOB::String<char> r2x = ConsistencyProc::normalised_relative_path (output);
    const int64 r1x = outputs.map (r2x);
    if (r1x == QOB::VAR_NONE) {
        outputs.add (r2x, record);
        return;
    }
    const bool unique_output = r1x == record;
    if (!unique_output) {
        QOB::console_blank_print ();
        QOB::console_error ("refused duplicate output : ", output, " in ", file);
    }
    dynamic_assert (unique_output);
}

// An input that a record names for the library: when anything is there, a
// regular file inside the project. An empty text names the working folder
// itself, which the library gets as it is.
void check_library_input (const QOB::String<char>& working_path, const QOB::String<char>& relative) {
    if (!relative.empty ())
        ConsistencyProc::check_project_input (working_path, working_path + relative);
}

// What the image job hands the library for each selected image: its
// panorama output, its configuration and its sources. Forced inpainting
// stitches no image, so it hands none.
void check_image_job_paths (const QOB::Array<Implement::NDS_mStitchDataImage>& images, const QOB::BitSet<>& selection,
                            const QOB::String<char>& working_path, const bool& always_inpaint) {
    if (always_inpaint)
        return;
    for (const int64& i : selection.iter ()) {
        const Implement::NDS_mStitchDataImage& r1x = images[i];
        ConsistencyProc::check_project_output (working_path, working_path + r1x.mDst1);
        check_library_input (working_path, r1x.mConfig);
        for (int64 k = 0; k < 4; k++)
            check_library_input (working_path, r1x.mSrc1[k]);
        if (!r1x.mHdr)
            continue;
        for (int64 k = 0; k < 4; k++)
            check_library_input (working_path, r1x.mSrc2[k]);
    }
}

// The same for each selected video: its two outputs, its sources and the
// configuration file that its "con" names.
void check_video_job_paths (const QOB::Array<Implement::NDS_mStitchDataVideo>& videos, const QOB::BitSet<>& selection,
                            const QOB::String<char>& working_path) {
    for (const int64& i : selection.iter ()) {
        const Implement::NDS_mStitchDataVideo& r1x = videos[i];
        ConsistencyProc::check_project_output (working_path, working_path + r1x.mDst1);
        ConsistencyProc::check_project_output (working_path, working_path + r1x.mDst4);
        check_library_input (working_path, r1x.mSrc1);
        check_library_input (working_path, r1x.mSrc2);
        check_library_input (working_path, r1x.mSrc3);
        check_library_input (working_path, r1x.mCon);
    }
}

// A list of one start value per video record, and its setter. Workers write
// different positions at once; the list is never resized while they run.
void reset_video_params (Implement::VIDEO_PARAMS& params, const int64& count, const float& start) {
    params.mParams = QOB::ArrayList<float> (count);
    for (int64 i = 0; i < count; i++)
        params.mParams.add (start);
    QOB::ArrayList<float>& r1x = params.mParams;
    params.mSetParam = [&r1x] (const int64& index, const float& value) { r1x[index] = value; };
}

struct ImageJob {
    const Implement::CONFIG_LIST& mConfigs;
    const QOB::BitSet<>& mRequired;
    const QOB::Set<QOB::String<char>>& mMapping;
    const QOB::Array<Implement::NDS_mStitchDataImage>& mImages;
    const QOB::String<char>& mWorkingPath;
    const QOB::String<char>& mDistortTable;
    const StitchHandle& mHandle;
    TROV_Stitch::TROV_OptFlowStitchParams* mStitcher;
    int64 mThreadConcurrency;
    bool mAlwaysInpaint;
    const QOB::Array<bool>& mHasVideo;
};

void stitch_one_image (const ImageJob& job, const int64& index) {
    const Implement::NDS_mStitchDataImage& r1x = job.mImages[index];
    QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (r1x.mDst1), "]");
    const QOB::String<char> r2x = job.mWorkingPath + r1x.mDst1;
    const QOB::String<char> r3x = job.mWorkingPath + r1x.mConfig;
    // Forced inpainting redoes the conversion only; the panorama stays.
    if (job.mAlwaysInpaint)
        return;
    QOB::Array<QOB::String<char>, QOB::ARGC<4>> rax;
    for (int64 i = 0; i < 4; i++)
        rax[i] = job.mWorkingPath + r1x.mSrc1[i];
    if (r1x.mHdr) {
        QOB::Array<QOB::String<char>, QOB::ARGC<4>> rbx;
        for (int64 i = 0; i < 4; i++)
            rbx[i] = job.mWorkingPath + r1x.mSrc2[i];
        const bool r4x = job.mHasVideo[index];
        job.mHandle.mExecuteOptFlowStitchHDRHandle (
            job.mStitcher, text_of (r3x), text_of (rax[0]), text_of (rbx[0]), text_of (rax[1]), text_of (rbx[1]),
            text_of (rax[2]), text_of (rbx[2]), text_of (rax[3]), text_of (rbx[3]), text_of (r2x), r4x);
        return;
    }
    job.mHandle.mExecuteOptFlowStitchHandle (job.mStitcher, text_of (r3x), text_of (rax[0]), text_of (rax[1]),
                                             text_of (rax[2]), text_of (rax[3]), text_of (r2x));
}

void image_stitch_job (const ImageJob& job, int64& result) {
    QOB::console_blank_print ();
    // Released while attached (a failure below), the logger detaches itself.
    QOB::AutoRef<STLStreamLogger> rax = QOB::AutoRef<STLStreamLogger>::make ();
    rax->attach ();
    QOB::console_debug ("initializing stitch");
    // Forced inpainting stitches no image, so no configuration is needed;
    // those that the videos use are initialised by the video job.
    const QOB::BitSet<> r1x = job.mAlwaysInpaint ? QOB::BitSet<> (job.mConfigs.size ())
                                                 : Implement::config_bitset_of_required (job.mConfigs, job.mRequired,
                                                                                         job.mMapping, job.mImages);
    QOB::console_debug ("image stitch : ", r1x.length (), " config to go");
    for (const int64& i : r1x.iter ()) {
        const Implement::NDS_mImageStitchConfigProprety& r2x = job.mConfigs[i];
        const QOB::String<char> r3x = job.mWorkingPath + r2x.mConfig;
        job.mHandle.mInitOptFlowStitchHandle (job.mStitcher, text_of (r3x), text_of (job.mDistortTable),
                                              r2x.mImageWidth, r2x.mImageHeight, r2x.mPanoramaWidth[0],
                                              r2x.mPanoramaWidth[1], Implement::IMAGE_INIT_CONSTANT);
    }
    run_on_pool (job.mThreadConcurrency, job.mRequired.range (),
                 [&job] (const int64& i) { stitch_one_image (job, i); });
    result = int64 (job.mHandle.mGetOptFlowStitchCode (job.mStitcher));
    rax->detach ();
    QOB::console_blank_print ();
}

struct VideoJob {
    const Implement::CONFIG_LIST& mConfigs;
    const QOB::BitSet<>& mRequired;
    const QOB::Set<QOB::String<char>>& mMapping;
    const QOB::Array<Implement::NDS_mStitchDataVideo>& mVideos;
    const QOB::String<char>& mWorkingPath;
    const QOB::String<char>& mDistortTable;
    const StitchHandle& mHandle;
    TROV_VideoStitch::TROV_VideoStitchParams* mStitcher;
    int64 mThreadConcurrency;
    const QOB::ArrayList<float>& mHdrParams;
    const QOB::ArrayList<float>& mFovParams;
    const Implement::PARAM_SETTER& mSetHdrParam;
    const Implement::PARAM_SETTER& mSetFovParam;
};

void stitch_one_video (const VideoJob& job, const int64& index) {
    const Implement::NDS_mStitchDataVideo& r1x = job.mVideos[index];
    QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (r1x.mDst1), "]");
    const QOB::String<char> r2x = job.mWorkingPath + r1x.mDst1;
    const QOB::String<char> r3x = job.mWorkingPath + r1x.mDst4;
    const QOB::String<char> r4x = job.mWorkingPath + r1x.mSrc1;
    const QOB::String<char> r5x = job.mWorkingPath + r1x.mSrc2;
    const QOB::String<char> r6x = job.mWorkingPath + r1x.mSrc3;
    QOB::console_debug ("TROV_ExecuteVideoStitchHandle");
    float r7x = job.mHdrParams[index];
    float r8x = job.mFovParams[index];
    // The second output is passed in both of the last two output places.
    job.mHandle.mExecuteVideoStitchHandle (job.mStitcher, text_of (r6x), text_of (r4x), text_of (r5x), text_of (r2x),
                                           text_of (r3x), text_of (r3x), &r7x, &r8x);
    job.mSetHdrParam.invoke (index, r7x);
    job.mSetFovParam.invoke (index, r8x);
}

void video_stitch_job (const VideoJob& job, int64& result) {
    // Before anything of the pass can fail, so that a pass that stops early
    // or a call that writes nothing leaves no earlier video to be filed.
    for (const int64& i : job.mRequired.iter ()) {
        erase_stale_video (job.mWorkingPath, job.mWorkingPath + job.mVideos[i].mDst1);
        erase_stale_video (job.mWorkingPath, job.mWorkingPath + job.mVideos[i].mDst4);
    }
    QOB::console_blank_print ();
    QOB::console_debug ("initializing stitch");
    QOB::AutoRef<STLStreamLogger> rax = QOB::AutoRef<STLStreamLogger>::make ();
    rax->attach ();
    const QOB::BitSet<> r1x =
        Implement::config_bitset_of_required_video (job.mConfigs, job.mRequired, job.mMapping, job.mVideos);
    QOB::console_debug ("video stitch : ", r1x.length (), " config to go");
    for (const int64& i : r1x.iter ()) {
        const Implement::NDS_mImageStitchConfigProprety& r2x = job.mConfigs[i];
        const QOB::String<char> r3x = job.mWorkingPath + r2x.mConfig;
        job.mHandle.mInitVideoStitchHandle (job.mStitcher, text_of (r3x), text_of (job.mDistortTable), r2x.mImageWidth,
                                            r2x.mImageHeight, r2x.mPanoramaWidth[0], r2x.mPanoramaWidth[1]);
    }
    run_on_pool (job.mThreadConcurrency, job.mRequired.range (),
                 [&job] (const int64& i) { stitch_one_video (job, i); });
    result = int64 (job.mHandle.mGetVideoStitchCode (job.mStitcher));
    rax->detach ();
    QOB::console_blank_print ();
}

} // namespace

QOB::Array<QOB::Array<int32, QOB::ARGC<2>>> Implement::panorama_sizes (const QOB::String<char>& mode) {
    std::array<std::array<int32, 2>, 3> r1x = stitch_panorama_sizes (mode);
    // This rig's largest class under "high" is half the stereo rig's.
    if (mode == QOB::String<char> (QOB::Plain<char> ("high")))
        r1x[0] = {8192, 4096};
    QOB::Array<QOB::Array<int32, QOB::ARGC<2>>> ret (3);
    for (int64 i = 0; i < 3; i++) {
        ret[i][0] = r1x[i][0];
        ret[i][1] = r1x[i][1];
    }
    return ret;
}

QOB::BitSet<> Implement::select_images (const QOB::Array<NDS_mStitchDataImage>& images,
                                        const QOB::String<char>& working_path, const bool& always_inpaint) {
    QOB::BitSet<> ret (images.length ());
    QOB::Set<QOB::String<char>> rax;
    const QOB::String<char> r1x = stitch_data_file (working_path);
    for (int64 i = 0; i < images.length (); i++) {
        const NDS_mStitchDataImage& r2x = images[i];
        if (r2x.mDst1.empty ())
            continue;
        // A folder in the output's place is no panorama.
        if (!always_inpaint && QOB::FileSystemProc::find_file (working_path + r2x.mDst1))
            continue;
        refuse_shared_output (rax, r2x.mDst1, i, r1x);
        ret.get (i) = true;
    }
    return ret;
}

QOB::BitSet<> Implement::select_videos (const QOB::Array<NDS_mStitchDataVideo>& videos,
                                        const QOB::String<char>& working_path) {
    QOB::BitSet<> ret (videos.length ());
    bool r1x = false;
    for (const NDS_mStitchDataVideo& i : videos) {
        if (i.mDst1.empty () || i.mDst4.empty ())
            continue;
        if (!QOB::FileSystemProc::find_file (working_path + i.mDst1) ||
            !QOB::FileSystemProc::find_file (working_path + i.mDst4))
            r1x = true;
    }
    if (!r1x)
        return ret;
    // One missing output: the videos are stitched again together.
    QOB::Set<QOB::String<char>> rax;
    const QOB::String<char> r2x = stitch_data_file (working_path);
    for (int64 i = 0; i < videos.length (); i++) {
        const NDS_mStitchDataVideo& r3x = videos[i];
        if (r3x.mDst1.empty () || r3x.mDst4.empty ())
            continue;
        refuse_shared_output (rax, r3x.mDst1, i, r2x);
        refuse_shared_output (rax, r3x.mDst4, i, r2x);
        ret.get (i) = true;
    }
    return ret;
}

void Implement::build_configs (const QOB::Array<NDS_mStitchDataImage>& images,
                               const QOB::Array<NDS_mStitchDataVideo>& videos,
                               const QOB::Array<QOB::Array<int32, QOB::ARGC<2>>>& sizes,
                               const QOB::Set<int64>& resolutions, const QOB::String<char>& working_path,
                               const bool& always_inpaint, CONFIG_LIST& list, QOB::Set<QOB::String<char>>& mapping) {
    // Forced inpainting stitches no image; only the videos still need
    // their configurations.
    QOB::Set<QOB::String<char>> rax;
    if (always_inpaint) {
        for (const NDS_mStitchDataVideo& i : videos)
            rax.add (i.mCon, 0);
    }
    QOB::Image<QOB::Array<uint8, QOB::ARGC<3>>> rbx;
    for (int64 i = 0; i < images.length (); i++) {
        const NDS_mStitchDataImage& r1x = images[i];
        if (always_inpaint && rax.find (r1x.mConfig) == QOB::VAR_NONE)
            continue;
        int64 ix = mapping.map (r1x.mConfig);
        if (ix == QOB::VAR_NONE) {
            ix = list.add ();
            mapping.add (r1x.mConfig, ix);
            NDS_mImageStitchConfigProprety& r2x = list[ix];
            r2x.mConfig = r1x.mConfig;
            r2x.mPanoramaWidth = sizes[resolutions.map (r1x.mResolution)];
            // Only the first source of a configuration is decoded.
            ConsistencyProc::check_project_input (working_path, working_path + r1x.mSrc1[0]);
            rbx.load_data_file (working_path + r1x.mSrc1[0]);
            r2x.mImageWidth = int32 (rbx.cx ());
            r2x.mImageHeight = int32 (rbx.cy ());
            r2x.mImageBitSet = QOB::BitSet<> (images.length ());
        }
        list[ix].mImageBitSet.get (i) = true;
    }
}

QOB::BitSet<> Implement::config_bitset_of_required (const CONFIG_LIST& list, const QOB::BitSet<>& selection,
                                                    const QOB::Set<QOB::String<char>>& mapping,
                                                    const QOB::Array<NDS_mStitchDataImage>& images) {
    QOB::BitSet<> ret (list.size ());
    for (const int64& i : selection.iter ()) {
        const int64 ix = mapping.map (images[i].mConfig);
        if (ix == QOB::VAR_NONE)
            continue;
        ret.get (ix) = true;
    }
    return ret;
}

QOB::BitSet<> Implement::config_bitset_of_required_video (const CONFIG_LIST& list, const QOB::BitSet<>& selection,
                                                          const QOB::Set<QOB::String<char>>& mapping,
                                                          const QOB::Array<NDS_mStitchDataVideo>& videos) {
    QOB::BitSet<> ret (list.size ());
    // A video without its configuration cannot be stitched: the index check
    // fails on the unknown name.
    for (const int64& i : selection.iter ())
        ret.get (mapping.map (videos[i].mCon)) = true;
    return ret;
}

Implement::CON_mAlwaysInpaint::CON_mAlwaysInpaint (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<CON_mSplitDataJson> ());
    tree.then ([this, &r1x] () {
        QOB::console_info ("CON_mAlwaysInpaint");
        mAlwaysInpaint = r1x.mSplitDataJson.child (QOB::Plain<uint8> ("always_inpaint")).value (false);
    });
}

Implement::CON_mStitchData::CON_mStitchData (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchDataJson> ());
    tree.then ([this, &r1x, &r2x] () {
        QOB::console_info ("CON_mStitchData");
        const StitchRecordReader r3x (r1x.mWorkingPath);
        const QOB::JsonParser& r4x = r2x.mStitchDataJson;
        mStitchMainParam = r3x.text (r4x, "stitch_main_param");
        const QOB::Array<QOB::JsonParser> r5x = stitch_data_records (r4x, "image_file");
        mStitchDataImage = QOB::Array<NDS_mStitchDataImage> (r5x.length ());
        for (int64 i = 0; i < r5x.length (); i++) {
            const QOB::JsonParser& r6x = r5x[i];
            NDS_mStitchDataImage& r7x = mStitchDataImage[i];
            r7x.mDst1 = r3x.path (r6x, "dst1");
            r7x.mName = r3x.name (r6x, "name");
            r7x.mRaw1 = r3x.name (r6x, "raw1");
            r7x.mRaw2 = r3x.name (r6x, "raw2");
            for (int64 k = 0; k < 4; k++)
                r7x.mSrc1[k] = r3x.path (r6x, SRC1_KEYS[k]);
            for (int64 k = 0; k < 4; k++)
                r7x.mSrc2[k] = r3x.path (r6x, SRC2_KEYS[k]);
            r7x.mConfig = r3x.path (r6x, "config");
            r7x.mHdr = r3x.flag (r6x, "hdr");
            r7x.mResolution = r3x.resolution (r6x);
            r7x.mIsMain = r3x.flag (r6x, "is_main");
        }
        const QOB::Array<QOB::JsonParser> r8x = stitch_data_records (r4x, "video_file");
        mStitchDataVideo = QOB::Array<NDS_mStitchDataVideo> (r8x.length ());
        for (int64 i = 0; i < r8x.length (); i++) {
            const QOB::JsonParser& r6x = r8x[i];
            NDS_mStitchDataVideo& r7x = mStitchDataVideo[i];
            // Filed from caches/videos/ by name, so nowhere else.
            r7x.mDst1 = r3x.video_output (r6x, "dst1");
            r7x.mDst4 = r3x.video_output (r6x, "dst4");
            r7x.mName = r3x.name (r6x, "name");
            r7x.mSrc1 = r3x.path (r6x, "src1");
            r7x.mSrc2 = r3x.path (r6x, "src2");
            r7x.mSrc3 = r3x.path (r6x, "src3");
            // Only a name: the path used is that of the image configuration.
            r7x.mCon = r3x.text (r6x, "con");
        }
    });
}

Implement::CON_mImageStitchPanoramaWidth::CON_mImageStitchPanoramaWidth (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    tree.then ([this, &r1x] () {
        QOB::console_info ("CON_mImageStitchPanoramaWidth");
        mPanoramaWidth = panorama_sizes (r1x.mStitchMainParam);
        for (int64 i = 0; i < 3; i++)
            mResolutionMappingSet.add (i + 1, i);
    });
}

Implement::CON_mImageStitchRequiredFile::CON_mImageStitchRequiredFile (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    const auto& r3x = tree.stack (QOB::ARGV<CON_mAlwaysInpaint> ());
    tree.then ([this, &r1x, &r2x, &r3x] () {
        QOB::console_info ("CON_mImageStitchRequiredFile");
        mImageStitchRequiredFile = select_images (r2x.mStitchDataImage, r1x.mWorkingPath, r3x.mAlwaysInpaint);
        check_image_job_paths (r2x.mStitchDataImage, mImageStitchRequiredFile, r1x.mWorkingPath, r3x.mAlwaysInpaint);
    });
}

Implement::CON_mImageStitchConfigProprety::CON_mImageStitchConfigProprety (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    const auto& r3x = tree.stack (QOB::ARGV<CON_mImageStitchPanoramaWidth> ());
    const auto& r4x = tree.stack (QOB::ARGV<CON_mAlwaysInpaint> ());
    tree.then ([this, &r1x, &r2x, &r3x, &r4x] () {
        QOB::console_info ("CON_mImageStitchConfigProprety");
        build_configs (r2x.mStitchDataImage, r2x.mStitchDataVideo, r3x.mPanoramaWidth, r3x.mResolutionMappingSet,
                       r1x.mWorkingPath, r4x.mAlwaysInpaint, mImageStitchConfigProprety, mConfigMappingSet);
    });
}

Implement::CON_mImageStitchDistortTableFile::CON_mImageStitchDistortTableFile (QOB::SyntaxTree& tree) {
    tree.then ([this] () {
        QOB::console_info ("CON_mImageStitchDistortTableFile");
        mImageDistortTableFile = ConsistencyProc::asset_file_distort_table_txt ();
        mVideoDistortTableFile = mImageDistortTableFile;
    });
}

Implement::CON_mStitchDataVideoMappingSet::CON_mStitchDataVideoMappingSet (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    tree.then ([this, &r1x] () {
        QOB::console_info ("CON_mStitchDataVideoMappingSet");
        const QOB::Array<NDS_mStitchDataVideo>& r2x = r1x.mStitchDataVideo;
        mStitchDataVideoMappingSet = QOB::Set<QOB::String<uint8>> (r2x.length ());
        for (int64 i = 0; i < r2x.length (); i++)
            mStitchDataVideoMappingSet.add (r2x[i].mName, i);
    });
}

Implement::CON_mStitchDataImageHasVideo::CON_mStitchDataImageHasVideo (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchDataVideoMappingSet> ());
    tree.then ([this, &r1x, &r2x] () {
        QOB::console_info ("CON_mStitchDataImageHasVideo");
        const QOB::Array<NDS_mStitchDataImage>& r3x = r1x.mStitchDataImage;
        mStitchDataImageHasVideo = QOB::Array<bool> (r3x.length ());
        for (int64 i = 0; i < r3x.length (); i++)
            mStitchDataImageHasVideo[i] = r2x.mStitchDataVideoMappingSet.find (r3x[i].mName) != QOB::VAR_NONE;
    });
}

Implement::CON_mVideoStitchRequiredFile::CON_mVideoStitchRequiredFile (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    tree.then ([this, &r1x, &r2x] () {
        QOB::console_info ("CON_mVideoStitchRequiredFile");
        mVideoStitchRequiredFile = select_videos (r2x.mStitchDataVideo, r1x.mWorkingPath);
        check_video_job_paths (r2x.mStitchDataVideo, mVideoStitchRequiredFile, r1x.mWorkingPath);
    });
}

Implement::CON_mEnumStitchDataVideo::CON_mEnumStitchDataVideo (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
    tree.then ([this, &r1x, &r2x] () {
        QOB::console_info ("CON_mEnumStitchDataVideo");
        std::vector<StitchedVideoOutputs> rax;
        rax.reserve (size_t (r1x.mStitchDataVideo.length ()));
        for (const NDS_mStitchDataVideo& i : r1x.mStitchDataVideo)
            rax.push_back ({i.mDst1, i.mDst4});
        mEnumStitchDataVideo = enum_stitch_data_videos (rax, r2x.mVideoStitchRequiredFile.length () > 0);
    });
}

Implement::CON_mStitchHandle::CON_mStitchHandle (QOB::SyntaxTree& tree) {
    library_handle_node (tree, "CON_mStitchHandle", mStitchHandle);
}

Implement::SUB_mOptFlowStitchHandle::SUB_mOptFlowStitchHandle (QOB::SyntaxTree& tree) {
    tree.mark_as_function ();
    const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
    tree.then ([this, &r1x] () {
        QOB::console_info ("SUB_mOptFlowStitchHandle");
        // The new stitcher is made before the old one is destroyed.
        mOptFlowStitchHandle = make_library_object (r1x.mStitchHandle, &StitchHandle::mCreateOptFlowStitchHandle,
                                                    &StitchHandle::mDestroyOptFlowStitchHandle);
    });
}

Implement::SUB_mVideoStitchHandle::SUB_mVideoStitchHandle (QOB::SyntaxTree& tree) {
    tree.mark_as_function ();
    const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
    tree.then ([this, &r1x] () {
        QOB::console_info ("SUB_mVideoStitchHandle");
        mVideoStitchHandle = make_library_object (r1x.mStitchHandle, &StitchHandle::mCreateVideoStitchHandle,
                                                  &StitchHandle::mDestroyVideoStitchHandle);
    });
}

Implement::SUB_mVideoStitchFovParam::SUB_mVideoStitchFovParam (QOB::SyntaxTree& tree) {
    tree.mark_as_function ();
    const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    tree.then ([this, &r1x] () {
        QOB::console_info ("SUB_mVideoStitchFovParam");
        reset_video_params (*this, r1x.mStitchDataVideo.length (), DEFAULT_FOV_VALUE);
    });
}

Implement::VAR_mVideoStitchHdrParam::VAR_mVideoStitchHdrParam (QOB::SyntaxTree& tree) {
    tree.mark_as_iteration ();
    const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    tree.then ([this, &r1x] () {
        QOB::console_info ("VAR_mVideoStitchHdrParam");
        reset_video_params (*this, r1x.mStitchDataVideo.length (), DEFAULT_HDR_VALUE);
    });
}

Implement::ACT_mImagesJson::ACT_mImagesJson (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    const auto& r3x = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
    const auto& r4x = tree.stack (QOB::ARGV<CON_mSetting> ());
    tree.then ([&r1x, &r2x, &r3x, &r4x] () {
        QOB::console_info ("ACT_mImagesJson");
        const QOB::Array<NDS_mStitchDataImage>& r5x = r2x.mStitchDataImage;
        std::vector<ImageListEntry> rax;
        rax.reserve (size_t (r5x.length ()));
        for (int64 i = 0; i < r5x.length (); i++)
            rax.push_back ({r5x[i].mName, r5x[i].mRaw1, r5x[i].mRaw2, r5x[i].mIsMain,
                            bool (r3x.mImageStitchRequiredFile.get (i))});
        write_images_json (r1x.mWorkingPath, r1x.mWorkingPath + QOB::Plain<char> ("caches/images.json"), rax,
                           r4x.mFileWriterBufferSize);
    });
}

Implement::ACT_mImageStitch_mEnable::ACT_mImageStitch_mEnable (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mSetting> ());
    const auto& r3x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    const auto& r4x = tree.stack (QOB::ARGV<CON_mImageStitchDistortTableFile> ());
    const auto& r5x = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
    const auto& r6x = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
    const auto& r7x = tree.stack (QOB::ARGV<CON_mStitchDataImageHasVideo> ());
    const auto& r8x = tree.stack (QOB::ARGV<CON_mAlwaysInpaint> ());
    const auto& r9x = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
    const auto& r10x = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
    tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x, &r6x, &r7x, &r8x, &r9x, &r10x] () {
        QOB::console_info ("ACT_mImageStitch_mEnable");
        run_guarded_job ("StitchMainProcess error", [&] (int64& result) {
            const ImageJob r11x = {r6x.mImageStitchConfigProprety,
                                   r5x.mImageStitchRequiredFile,
                                   r6x.mConfigMappingSet,
                                   r3x.mStitchDataImage,
                                   r1x.mWorkingPath,
                                   r4x.mImageDistortTableFile,
                                   r9x.mStitchHandle.to (),
                                   r10x.mOptFlowStitchHandle.to ().mP1,
                                   r2x.mThreadConcurrency,
                                   r8x.mAlwaysInpaint,
                                   r7x.mStitchDataImageHasVideo};
            image_stitch_job (r11x, result);
        });
    });
}

Implement::ACT_mImageInpainting_mEnable::ACT_mImageInpainting_mEnable (QOB::SyntaxTree& tree) {
    tree.stack (QOB::ARGV<ACT_mImagesJson> ());
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    tree.then ([&r1x] () {
        QOB::console_info ("ACT_mImageInpainting_mEnable");
        run_image_inpainting (r1x.mWorkingPath);
    });
}

Implement::ACT_mImageStitch::ACT_mImageStitch (QOB::SyntaxTree& tree) {
    tree.maybe (QOB::ARGV<ACT_mImagesJson> ());
    tree.maybe (QOB::ARGV<ACT_mImageStitch_mEnable> ());
    tree.maybe (QOB::ARGV<ACT_mImageInpainting_mEnable> ());
    const auto& r1x = tree.stack (QOB::ARGV<CON_mImageStitchRequiredFile> ());
    tree.once ([&tree, &r1x] () {
        QOB::console_info ("ACT_mImageStitch");
        if (r1x.mImageStitchRequiredFile.length () == 0) {
            QOB::console_warn ("already done");
            return;
        }
        // Each sub-action has played before the next is declared.
        play_in_turn<ACT_mImagesJson, ACT_mImageStitch_mEnable, ACT_mImageInpainting_mEnable> (tree);
    });
}

Implement::ACT_mVideoStitch_mEnable::ACT_mVideoStitch_mEnable (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mSetting> ());
    const auto& r3x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    const auto& r4x = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
    const auto& r5x = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
    const auto& r6x = tree.stack (QOB::ARGV<CON_mImageStitchDistortTableFile> ());
    const auto& r7x = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
    const auto& r8x = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
    const auto& r9x = tree.stack (QOB::ARGV<CON_mStitchHandle> ());
    const auto& r10x = tree.stack (QOB::ARGV<SUB_mVideoStitchHandle> ());
    tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x, &r6x, &r7x, &r8x, &r9x, &r10x] () {
        QOB::console_info ("ACT_mVideoStitch_mEnable");
        run_guarded_job ("StitchMainProcess error", [&] (int64& result) {
            const VideoJob r11x = {r8x.mImageStitchConfigProprety,
                                   r7x.mVideoStitchRequiredFile,
                                   r8x.mConfigMappingSet,
                                   r3x.mStitchDataVideo,
                                   r1x.mWorkingPath,
                                   r6x.mVideoDistortTableFile,
                                   r9x.mStitchHandle.to (),
                                   r10x.mVideoStitchHandle.to ().mP1,
                                   r2x.mThreadConcurrency,
                                   r4x.mParams,
                                   r5x.mParams,
                                   r4x.mSetParam,
                                   r5x.mSetParam};
            video_stitch_job (r11x, result);
        });
    });
}

Implement::ACT_mVideoStitch::ACT_mVideoStitch (QOB::SyntaxTree& tree) {
    tree.maybe (QOB::ARGV<ACT_mVideoStitch_mEnable> ());
    const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
    tree.once ([&tree, &r1x] () {
        QOB::console_info ("ACT_mVideoStitch");
        if (r1x.mVideoStitchRequiredFile.length () == 0) {
            QOB::console_warn ("already done");
            return;
        }
        tree.stack (QOB::ARGV<ACT_mVideoStitch_mEnable> ());
        tree.play ();
    });
}

Implement::ACT_mVideosHDRParamsJson_mEnable::ACT_mVideosHDRParamsJson_mEnable (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
    const auto& r3x = tree.stack (QOB::ARGV<VAR_mVideoStitchHdrParam> ());
    const auto& r4x = tree.stack (QOB::ARGV<SUB_mVideoStitchFovParam> ());
    const auto& r5x = tree.stack (QOB::ARGV<CON_mSetting> ());
    tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x] () {
        QOB::console_info ("ACT_mVideosHDRParamsJson_mEnable");
        const QOB::Array<NDS_mStitchDataVideo>& r6x = r2x.mStitchDataVideo;
        std::vector<VideoHdrEntry> rax;
        rax.reserve (size_t (r6x.length ()));
        for (int64 i = 0; i < r6x.length (); i++)
            rax.push_back ({r6x[i].mName, r3x.mParams[i], r4x.mParams[i]});
        write_videos_hdr_param (r1x.mWorkingPath,
                                r1x.mWorkingPath + QOB::Plain<char> ("caches/videos/videos_hdr_param.json"), rax,
                                r5x.mFileWriterBufferSize);
    });
}

Implement::ACT_mVideosHDRParamsJson::ACT_mVideosHDRParamsJson (QOB::SyntaxTree& tree) {
    tree.maybe (QOB::ARGV<ACT_mVideosHDRParamsJson_mEnable> ());
    const auto& r1x = tree.stack (QOB::ARGV<CON_mVideoStitchRequiredFile> ());
    tree.once ([&tree, &r1x] () {
        QOB::console_info ("ACT_mVideosHDRParamsJson");
        // Without stitched videos the file of an earlier run stays.
        if (r1x.mVideoStitchRequiredFile.length () == 0) {
            QOB::console_warn ("already done");
            return;
        }
        tree.stack (QOB::ARGV<ACT_mVideosHDRParamsJson_mEnable> ());
        tree.play ();
    });
}

Implement::ACT_mResultsVideoFile::ACT_mResultsVideoFile (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mEnumStitchDataVideo> ());
    tree.then ([&r1x, &r2x] () {
        QOB::console_info ("ACT_mResultsVideoFile");
        link_delivered_videos (r1x.mWorkingPath, r2x.mEnumStitchDataVideo,
                               r1x.mWorkingPath + QOB::Plain<char> ("caches/stitch_data.json"));
    });
}

Implement::ACT_mUploadPart6Json::ACT_mUploadPart6Json (QOB::SyntaxTree& tree) {
    const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
    const auto& r2x = tree.stack (QOB::ARGV<CON_mEnumStitchDataVideo> ());
    const auto& r3x = tree.stack (QOB::ARGV<CON_mSetting> ());
    tree.then ([&r1x, &r2x, &r3x] () {
        QOB::console_info ("ACT_mUploadPart6Json");
        write_video_manifest (r1x.mWorkingPath, 6, r2x.mEnumStitchDataVideo, 11, r3x.mFileWriterBufferSize);
    });
}

// Nothing of this library's intermediate files is removed.
Implement::ACT_mCleanImage::ACT_mCleanImage (QOB::SyntaxTree& tree) {
    tree.then ([] () { QOB::console_info ("ACT_mCleanImage"); });
}

QOB::StrongRef<Process> create_StitchMainProcess () {
    return StitchMainProcess::Private::Implement::create ();
}

} // namespace ZORV

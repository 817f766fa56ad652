/*
 * Derives from the image and video records what the stereo-rotation passes have to do and with
 * which sizes, and checks the paths they will use. The panorama sizes go into the configuration
 * list, which groups the images by their configuration text. The required sets are bit sets
 * indexed like the record arrays, and the two path checks walk their set bits. Nothing is kept
 * between calls, so a required set reflects the disk at the moment it was built.
 */
#include "stereo_rot/WorkSets.hpp"

#include "ConsistencyProc.hpp"

#include "qob_filesystem.hpp"
#include "qob_images.hpp"

namespace ZORV::stereo_rot {

namespace {

// An empty text names the working folder itself, which the library gets as
// it is.
void check_library_input (const QOB::String<char>& working_path, const QOB::String<char>& relative) {
    if (!relative.empty ())
        ConsistencyProc::check_project_input (working_path, working_path + relative);
}

void check_library_inputs (const QOB::String<char>& working_path,
                           const QOB::Array<QOB::String<char>, QOB::ARGC<6>>& sources) {
    for (int64 i = 0; i < sources.length (); i++)
        check_library_input (working_path, sources[i]);
}

// The stitchers are initialised with this folder for their tables.
void check_table_folder (const QOB::String<char>& working_path) {
    ConsistencyProc::check_project_folder (working_path, working_path + QOB::Plain<char> ("caches/"));
}

} // namespace

PanoramaSizes panorama_sizes (const QOB::String<char>& mode) {
    PanoramaSizes ret;
    const std::array<std::array<int32, 2>, 3> r1x = stitch_panorama_sizes (mode);
    ret.mSizes = QOB::Array<QOB::Array<int32, QOB::ARGC<2>>> (3);
    for (int64 i = 0; i < 3; i++) {
        ret.mSizes[i] = {r1x[i][0], r1x[i][1]};
        // Classes count from 1 and entries from 0, so class 3 maps to entry 2.
        ret.mSlots.add (i + 1, i);
    }
    return ret;
}

StitchConfigurations stitch_configurations (const QOB::Array<NDS_mStitchDataImage>& images, const PanoramaSizes& sizes,
                                            const QOB::String<char>& working_path) {
    StitchConfigurations ret;
    for (int64 i = 0; i < images.length (); i++) {
        const NDS_mStitchDataImage& r1x = images[i];
        // Images with the configurations a, b, a give the list a, b: the third finds position 0
        // again and adds just its bit, so its own resolution and source size are not looked at.
        int64 ix = ret.mIndex.map (r1x.mConfig);
        if (ix == QOB::VAR_NONE) {
            ix = ret.mList.add ();
            ret.mIndex.add (r1x.mConfig, ix);
            NDS_mImageStitchConfigProprety& r2x = ret.mList[ix];
            r2x.mName = r1x.mConfig;
            r2x.mPanoramaSize = sizes.mSizes[sizes.mSlots.map (r1x.mResolution)];
            QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>> rax;
            // The check comes before the load, so a refused path ends the run before the image is
            // opened.
            ConsistencyProc::check_project_input (working_path, working_path + r1x.mSrc1[0]);
            rax.load_data_file (working_path + r1x.mSrc1[0]);
            r2x.mImageWidth = int32 (rax.cx ());
            r2x.mImageHeight = int32 (rax.cy ());
            // Sized for all images, not just those of this configuration, because the bits are
            // image indexes.
            r2x.mImages = QOB::BitSet<> (images.length ());
        }
        ret.mList[ix].mImages.get (i) = true;
    }
    return ret;
}

QOB::BitSet<> image_required_set (const QOB::Array<NDS_mStitchDataImage>& images,
                                  const QOB::String<char>& working_path) {
    QOB::BitSet<> ret (images.length ());
    for (int64 i = 0; i < images.length (); i++) {
        const QOB::String<char>& r1x = images[i].mDst1;
        // An empty output is ruled out first; joined to working_path it would name the folder
        // itself.
        if (!r1x.empty () && !QOB::FileSystemProc::find_file (working_path + r1x))
            ret.get (i) = true;
    }
    return ret;
}

// The first loop asks whether anything is missing, the second selects. With video 0 complete,
// video 1 lacking its second file and video 2 naming one output, bits 0 and 1 are set.
QOB::BitSet<> video_required_set (const QOB::Array<NDS_mStitchDataVideo>& videos,
                                  const QOB::String<char>& working_path) {
    QOB::BitSet<> ret (videos.length ());
    bool rax = false;
    for (int64 i = 0; i < videos.length (); i++) {
        const NDS_mStitchDataVideo& r1x = videos[i];
        // A video that names fewer than two outputs can neither start the stitching nor be part of
        // it.
        if (r1x.mDst1.empty () || r1x.mDst4.empty ())
            continue;
        if (!QOB::FileSystemProc::find_file (working_path + r1x.mDst1) ||
            !QOB::FileSystemProc::find_file (working_path + r1x.mDst4))
            rax = true;
    }
    if (!rax)
        return ret;
    for (int64 i = 0; i < videos.length (); i++) {
        if (!videos[i].mDst1.empty () && !videos[i].mDst4.empty ())
            ret.get (i) = true;
    }
    return ret;
}

void check_image_pass_paths (const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& required,
                             const QOB::String<char>& working_path) {
    if (required.length () == 0)
        return;
    check_table_folder (working_path);
    for (const int64 i : required.iter ()) {
        const NDS_mStitchDataImage& r1x = images[i];
        ConsistencyProc::check_project_output (working_path, working_path + r1x.mDst1);
        check_library_input (working_path, r1x.mConfig);
        check_library_inputs (working_path, r1x.mSrc1);
        // The second and third source groups of a plain image stay unchecked, as its stitching
        // takes the first six sources alone.
        if (!r1x.mHdr)
            continue;
        check_library_inputs (working_path, r1x.mSrc2);
        check_library_inputs (working_path, r1x.mSrc3);
    }
}

void check_video_pass_paths (const QOB::Array<NDS_mStitchDataVideo>& videos, const QOB::BitSet<>& required,
                             const QOB::String<char>& working_path) {
    if (required.length () == 0)
        return;
    check_table_folder (working_path);
    for (const int64 i : required.iter ()) {
        const NDS_mStitchDataVideo& r1x = videos[i];
        ConsistencyProc::check_project_output (working_path, working_path + r1x.mDst1);
        ConsistencyProc::check_project_output (working_path, working_path + r1x.mDst4);
        check_library_input (working_path, r1x.mSrc1);
        check_library_input (working_path, r1x.mSrc3);
        check_library_input (working_path, r1x.mCon);
    }
}

} // namespace ZORV::stereo_rot

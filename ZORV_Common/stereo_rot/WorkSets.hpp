#pragma once

// What the stereo-rotation passes work on, derived from the records: the
// panorama size of each "resolution" class, the distinct stitch
// configurations with the size of their sources, the images and videos
// still to stitch, and the check of the paths the passes hand the library.

#include "stereo_rot/StitchRecords.hpp"

namespace ZORV::stereo_rot {

using QOB::int32;

// The (width, height) of the classes 1, 2 and 3, and the map from class to
// entry.
struct PanoramaSizes {
    QOB::Array<QOB::Array<int32, QOB::ARGC<2>>> mSizes;
    QOB::Set<int64> mSlots;
};

PanoramaSizes panorama_sizes (const QOB::String<char>& mode);

// One stitch configuration: the "config" text its images share, the
// panorama size and source size of the first image that names it, and
// every image that names it.
struct NDS_mImageStitchConfigProprety {
    QOB::String<char> mName;
    QOB::Array<int32, QOB::ARGC<2>> mPanoramaSize;
    int32 mImageWidth = 0;
    int32 mImageHeight = 0;
    QOB::BitSet<> mImages;
};

struct StitchConfigurations {
    // In the order the configurations first appear among the images.
    QOB::ArrayList<NDS_mImageStitchConfigProprety> mList;
    // Configuration name to list position.
    QOB::Set<QOB::String<char>> mIndex;
};

// Reads the first source ("src1_0") of the first image of each
// configuration, below working_path; one that is no image, or no regular
// file inside the project, fails.
StitchConfigurations stitch_configurations (const QOB::Array<NDS_mStitchDataImage>& images, const PanoramaSizes& sizes,
                                            const QOB::String<char>& working_path);

// The images whose output is named but is no file yet.
QOB::BitSet<> image_required_set (const QOB::Array<NDS_mStitchDataImage>& images,
                                  const QOB::String<char>& working_path);

// Videos are stitched all together: when one video with both outputs named
// lacks either file, every video with both outputs named.
QOB::BitSet<> video_required_set (const QOB::Array<NDS_mStitchDataVideo>& videos,
                                  const QOB::String<char>& working_path);

// What the image passes hand the library for the required images, checked
// before any pass starts: each panorama output (nothing but a regular file
// may stand there), each configuration and the sources its kind passes (six,
// or eighteen for an HDR set), and the folder "caches/" that the stitcher is
// initialised with. An input that is there must be a regular file inside
// the project; an empty text names the working folder and is passed as it
// is.
void check_image_pass_paths (const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& required,
                             const QOB::String<char>& working_path);

// The same for the required videos: both outputs, the two sources passed,
// the configuration file that "con" names, and "caches/".
void check_video_pass_paths (const QOB::Array<NDS_mStitchDataVideo>& videos, const QOB::BitSet<>& required,
                             const QOB::String<char>& working_path);

// The configurations that the required items use: bit index.map (name)
// for the configuration name of every required item. A name that is no
// configuration fails the bit set's index check.
template <class NAME_OF>
QOB::BitSet<> configuration_selection (const QOB::BitSet<>& required, const StitchConfigurations& configurations,
                                       const NAME_OF& name_of) {
    QOB::BitSet<> ret (configurations.mList.length ());
    for (const int64 i : required.iter ())
        ret.get (configurations.mIndex.map (name_of (i))) = true;
    return ret;
}

} // namespace ZORV::stereo_rot

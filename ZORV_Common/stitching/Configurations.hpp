#pragma once

// The stitch configurations of the stitching family: the panorama size of
// each "resolution" class, the distinct configurations that the images name
// with the size of their sources, which of them a pass uses, and the
// stitcher's initialisation with each of those.

#include "containment/ProjectFolder.hpp"
#include "native/LibraryText.hpp"

#include "qob_array.hpp"
#include "qob_debugger.hpp"

namespace ZORV::stitch {

using QOB::int32;
using QOB::int64;

// The (width, height) of the classes 1, 2 and 3, and the map from class to
// entry.
struct PanoramaSizes {
    QOB::Array<QOB::Array<int32, QOB::ARGC<2>>> mSizes;
    QOB::Set<int64> mSlots;
};

// Under "high", the largest class is the stereo rotating rig's, or half of
// it for the rig of the stitching step.
enum class LargestUnderHigh { stereo_rig, half_of_stereo_rig };

// The sizes of the "stitch_main_param" mode; 0 x 0 for an unknown mode.
PanoramaSizes panorama_sizes (const QOB::String<char>& mode, const LargestUnderHigh& largest);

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
    // In the order the configurations first appear among the images, at
    // positions 0 .. length () - 1.
    QOB::ArrayList<NDS_mImageStitchConfigProprety> mList;
    // Configuration name to list position.
    QOB::Set<QOB::String<char>> mIndex;
};

// Image image (of image_count) joins the configuration name, which is made
// on its first use: sized by the panorama size of the image's resolution
// class and by the picture at first_source in the project, read by one
// open beneath it; a source that leads out of the project or is no regular
// file is refused, and one that is missing or no picture is named, then
// fails.
void join_configuration (StitchConfigurations& configurations, const QOB::String<char>& name, const int64& resolution,
                         const QOB::String<char>& first_source, const int64& image, const int64& image_count,
                         const PanoramaSizes& sizes, const ProjectFolder& project);

// The configurations of the images in members, in order of first use; only
// the first source ("src1_0") of each configuration's first member is read.
template <class IMAGE>
StitchConfigurations stitch_configurations (const QOB::Array<IMAGE>& images, const QOB::BitSet<>& members,
                                            const PanoramaSizes& sizes, const ProjectFolder& project) {
    StitchConfigurations ret;
    for (const int64 i : members.iter ())
        join_configuration (ret, images[i].mConfig, images[i].mResolution, images[i].mSrc1[0], i, images.length (),
                            sizes, project);
    // A selection as wide as the list then has one bit per configuration.
    ret.mList.remap ();
    return ret;
}

// A set of count bits, every one set.
QOB::BitSet<> every_item (const int64& count);

// What a pass does with an item whose configuration name is no
// configuration.
enum class UnknownConfiguration { refused, skipped };

// The configurations that the required items use, one bit per
// configuration: bit index.map (name) for the configuration name of every
// required item. An unknown name fails the bit set's index check, or is
// skipped.
template <class NAME_OF>
QOB::BitSet<> configuration_selection (const QOB::BitSet<>& required, const StitchConfigurations& configurations,
                                       const NAME_OF& name_of, const UnknownConfiguration& unknown) {
    QOB::BitSet<> ret (configurations.mList.length ());
    for (const int64 i : required.iter ()) {
        const int64 ix = configurations.mIndex.map (name_of (i));
        if (ix == QOB::VAR_NONE && unknown == UnknownConfiguration::skipped)
            continue;
        ret.get (ix) = true;
    }
    return ret;
}

// Prints head, the count of the selected configurations and " config to
// go" at DEBUG, then hands init (path, configuration) each selected
// configuration in list order, path being working_path + its name.
template <class INIT>
void init_configurations (const QOB::Plain<char>& head, const QOB::BitSet<>& selection,
                          const StitchConfigurations& configurations, const QOB::String<char>& working_path,
                          const INIT& init) {
    QOB::console_debug (head, selection.length (), " config to go");
    for (const int64 i : selection.iter ()) {
        const NDS_mImageStitchConfigProprety& configuration = configurations.mList[i];
        const QOB::String<char> path = working_path + configuration.mName;
        init (path, configuration);
    }
}

} // namespace ZORV::stitch

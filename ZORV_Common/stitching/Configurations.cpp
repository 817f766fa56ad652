/*
 * Works out panorama sizes per resolution class and gathers images under the configuration each
 * one names. The size table is built first, since joining an image looks up its class there. The
 * first image to name a configuration fixes its sizes; later ones only set their bit.
 */
#include "stitching/Configurations.hpp"

#include "ConsistencyProc.hpp"
#include "ImageProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "project/StitchData.hpp"

#include "qob_images.hpp"

namespace ZORV::stitch {

PanoramaSizes panorama_sizes (const QOB::String<char>& mode, const LargestUnderHigh& largest) {
    std::array<std::array<int32, 2>, 3> sizes = stitch_panorama_sizes (mode);
    // Only class 1 is halved, and only under "high"; the integer division drops an odd pixel.
    if (largest == LargestUnderHigh::half_of_stereo_rig && mode == QOB::String<char> (QOB::Plain<char> ("high")))
        sizes[0] = {sizes[0][0] / 2, sizes[0][1] / 2};
    PanoramaSizes ret;
    ret.mSizes = QOB::Array<QOB::Array<int32, QOB::ARGC<2>>> (3);
    for (int64 i = 0; i < 3; i++) {
        ret.mSizes[i] = {sizes[i][0], sizes[i][1]};
        // Class 1 maps to entry 0 and class 3 to entry 2.
        ret.mSlots.add (i + 1, i);
    }
    return ret;
}

void join_configuration (StitchConfigurations& configurations, const QOB::String<char>& name, const int64& resolution,
                         const QOB::String<char>& first_source, const int64& image, const int64& image_count,
                         const PanoramaSizes& sizes, const ProjectFolder& project) {
    int64 ix = configurations.mIndex.map (name);
    if (ix == QOB::VAR_NONE) {
        ix = configurations.mList.add ();
        configurations.mIndex.add (name, ix);
        NDS_mImageStitchConfigProprety& configuration = configurations.mList[ix];
        configuration.mName = name;
        // The resolution must be 1, 2 or 3, the only classes the map holds.
        configuration.mPanoramaSize = sizes.mSizes[sizes.mSlots.map (resolution)];
        QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>> picture;
        static_image_load (picture, project, project.working_path () + first_source);
        configuration.mImageWidth = int32 (picture.cx ());
        configuration.mImageHeight = int32 (picture.cy ());
        // Sized once, on first use, so image_count must cover the index of every image that joins
        // later.
        configuration.mImages = QOB::BitSet<> (image_count);
    }
    configurations.mList[ix].mImages.get (image) = true;
}

QOB::BitSet<> every_item (const int64& count) {
    QOB::BitSet<> ret (count);
    for (int64 i = 0; i < count; i++)
        ret.get (i) = true;
    return ret;
}

} // namespace ZORV::stitch

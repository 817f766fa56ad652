#pragma once

// The one request of the video region overlay step, "extras/video-ROI.json":
// the video's name, the panorama it cuts from and the region's corners; and
// the paths and names that the step derives from them.

#include "containment/ProjectFolder.hpp"
#include "qob_array.hpp"
#include "qob_serialization.hpp"

namespace ZORV {

struct VideoROIData {
    QOB::String<char> mName;
    QOB::String<char> mPanoId;
    // (left, upper bound), (right, upper bound), (right, lower bound),
    // (left, lower bound), as fractions of the panorama's width and height.
    QOB::Array<double, QOB::ARGC<2>> mCorner[4] = {{0, 0}, {0, 0}, {0, 0}, {0, 0}};
};

struct VideoROIDataFile {
    QOB::String<char> mVideoFile;
    QOB::String<char> mPanoramaFile;
    QOB::String<char> mROIImageFile;
    // Without a separator at the end.
    QOB::String<char> mOutputFolder;
    QOB::String<char> mName;
    // Bare file names, expected in caches/videos/.
    QOB::String<char> mMp4File;
    QOB::String<char> mFlvFile;
    QOB::String<char> mJpgFile;
};

// The request of the parsed file's root. Missing or unreadable members give
// empty names and zero fractions. A name that is not valid UTF-8, or that
// the local code page cannot hold, is refused, naming file.
VideoROIData read_video_roi_data (const QOB::JsonParser& root, const QOB::String<char>& file);

// Logs ERROR "refused value : rect.<corner>.<axis> = <value> in <file> :
// not finite" for the first fraction of data, in the request's order, that
// is not finite, for the conversion to pixels that refuses it next; nothing
// when all are finite.
void report_corner_not_finite (const QOB::String<char>& file, const VideoROIData& data);

// The file set of a request under working_path (which ends with a
// separator). The name and the panorama id become plain file names in
// extras/ and caches/videos/: one holding a separator is refused, naming
// working_path + "extras/video-ROI.json".
VideoROIDataFile make_video_roi_file_set (const QOB::String<char>& working_path, const QOB::String<char>& name,
                                          const QOB::String<char>& pano_id);

// What the overlay script is handed inside the project, checked
// before anything is written: its output folder lies inside the project and
// nothing but a regular file stands at either output; the video, when it is
// there, is a regular file inside the project. Neither the video nor the
// panorama may be another name of an output that the run erases first:
// such an input is refused as its path below the working folder, naming the
// project's "extras/video-ROI.json". The region image is not checked
// here: the step replaces it at its own path before the script runs.
void check_video_roi_files (const ProjectFolder& project, const VideoROIDataFile& files);

} // namespace ZORV

#include "video_roi/VideoROIRequest.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "filing/RunOutputs.hpp"

#include <cmath>
#include <utility>

namespace ZORV {

namespace {

using QOB::uint8;

// A name of the request in the local code page; text that is not UTF-8 or
// that the code page cannot hold is refused, never made another name.
QOB::String<char> local_name (const QOB::JsonParser& root, const QOB::String<char>& file,
                              const QOB::Plain<uint8>& key) {
    return ConsistencyProc::checked_local_text (file, key, root.child (key).value (QOB::String<uint8> ()));
}

double fraction (const QOB::JsonParser& rect, const QOB::Plain<uint8>& corner, const QOB::Plain<uint8>& axis) {
    return rect.child (corner).child (axis).value (0.0);
}

// A path of the file set without the working path it was made with.
QOB::String<char> below_working_path (const ProjectFolder& project, const QOB::String<char>& path) {
    return QOB::String<char> (&path.get (project.working_path ().length ()));
}

} // namespace

void report_corner_not_finite (const QOB::String<char>& file, const VideoROIData& data) {
    // The fractions as read_video_roi_data placed them, in the request's
    // order.
    const std::pair<QOB::Plain<char>, double> fractions[] = {
        {"rect.leftBottom.x", data.mCorner[0][0]},
        {"rect.leftBottom.y", data.mCorner[2][1]},
        {"rect.rightTop.x", data.mCorner[2][0]},
        {"rect.rightTop.y", data.mCorner[0][1]},
    };
    for (const auto& [member, value] : fractions) {
        if (std::isfinite (value))
            continue;
        // "+inf" or "-inf", as the text writer spells them.
        const double infinite = value;
        const QOB::String<char> spelled = QOB::String<char>::make_by_writer (
            [&infinite] (QOB::TextWriter<char>& writer) { writer.write (infinite); });
        ConsistencyProc::report_refused_value (file, member, spelled, "not finite");
        return;
    }
}

VideoROIData read_video_roi_data (const QOB::JsonParser& root, const QOB::String<char>& file) {
    VideoROIData ret;
    ret.mName = local_name (root, file, "name");
    ret.mPanoId = local_name (root, file, "panoId");
    const QOB::JsonParser rect = root.child (QOB::Plain<uint8> ("rect"));
    const double left_bottom_x = fraction (rect, "leftBottom", "x");
    const double left_bottom_y = fraction (rect, "leftBottom", "y");
    const double right_top_x = fraction (rect, "rightTop", "x");
    const double right_top_y = fraction (rect, "rightTop", "y");
    ret.mCorner[0] = {left_bottom_x, right_top_y};
    ret.mCorner[1] = {right_top_x, right_top_y};
    ret.mCorner[2] = {right_top_x, left_bottom_y};
    ret.mCorner[3] = {left_bottom_x, left_bottom_y};
    return ret;
}

VideoROIDataFile make_video_roi_file_set (const QOB::String<char>& working_path, const QOB::String<char>& name,
                                          const QOB::String<char>& pano_id) {
    // Checked as the file names that are used, so an empty name stays
    // allowed (".webm").
    const QOB::String<char> request_file = working_path + QOB::Plain<char> ("extras/video-ROI.json");
    ConsistencyProc::check_relative_name (request_file, name + QOB::Plain<char> (".webm"));
    ConsistencyProc::check_relative_name (request_file, pano_id + QOB::Plain<char> ("-ROI.jpg"));
    using TEXT = QOB::Plain<char>;
    VideoROIDataFile ret;
    ret.mVideoFile = working_path + TEXT ("extras/") + name + TEXT (".webm");
    ret.mPanoramaFile = working_path + TEXT ("extras/") + pano_id + TEXT (".jpg");
    ret.mROIImageFile = working_path + TEXT ("caches/videos/") + pano_id + TEXT ("-ROI.jpg");
    ret.mOutputFolder = working_path + TEXT ("caches/videos");
    ret.mName = name;
    ret.mMp4File = name + TEXT (".mp4");
    ret.mFlvFile = name + TEXT (".flv");
    ret.mJpgFile = name + TEXT (".jpg");
    return ret;
}

void check_video_roi_files (const ProjectFolder& project, const VideoROIDataFile& files) {
    const QOB::String<char> output_folder = files.mOutputFolder + QOB::Plain<char> ("/");
    project.check_output (output_folder + files.mMp4File);
    project.check_output (output_folder + files.mFlvFile);
    project.check_input (files.mVideoFile);
    // Only as another name of one file can an input of extras/ be an output
    // of caches/videos/.
    RunOutputs outputs (project);
    outputs.add (below_working_path (project, output_folder + files.mMp4File));
    outputs.add (below_working_path (project, output_folder + files.mFlvFile));
    const QOB::String<char> request_file = project.working_path () + QOB::Plain<char> ("extras/video-ROI.json");
    outputs.check_input (request_file, below_working_path (project, files.mVideoFile));
    outputs.check_input (request_file, below_working_path (project, files.mPanoramaFile));
}

} // namespace ZORV

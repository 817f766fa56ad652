#pragma once

// The filing nodes that both video steps share, written once on the step's
// implementation in the way of the frame's standard nodes. A step derives
// its implementation from VideoDeliveryNodes<Implement> too; IMPL names
// VAR_mWorkingPath, CON_mEnumVideoStitchFile (the names it delivers),
// CON_mSetting, REQUEST_FILE (its request, below the working path, named in
// refusals) and UPLOAD_CLAZZ.

#include "containment/ProjectFolder.hpp"
#include "filing/DeliveredVideos.hpp"

#include "qob_debugger.hpp"
#include "qob_functional.hpp"

namespace ZORV {

// Links the names into results/videos/, after naming any that is too long to
// be a file name.
void file_requested_videos (const ProjectFolder& project, const QOB::ArrayList<QOB::String<char>>& names,
                            const QOB::Plain<char>& request_file);

template <class IMPL>
struct VideoDeliveryNodes {
    struct ACT_mResultsVideosDire {
        explicit ACT_mResultsVideosDire (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& videos = tree.stack (QOB::ARGV<typename IMPL::CON_mEnumVideoStitchFile> ());
            tree.then ([&working, &videos] () {
                QOB::console_info ("ACT_mResultsVideosDire");
                file_requested_videos (working.project (), videos.mEnumVideoStitchFile, IMPL::REQUEST_FILE);
            });
        }
    };

    struct ACT_mUploadPart10Json {
        explicit ACT_mUploadPart10Json (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<typename IMPL::VAR_mWorkingPath> ());
            const auto& videos = tree.stack (QOB::ARGV<typename IMPL::CON_mEnumVideoStitchFile> ());
            const auto& setting = tree.stack (QOB::ARGV<typename IMPL::CON_mSetting> ());
            tree.then ([&working, &videos, &setting] () { write_part10 (working, videos, setting); });
        }
    };

    // The work of ACT_mUploadPart10Json, for a step that declares the node's
    // dependencies in another order.
    template <class WORKING_PATH, class NAMES, class SETTING>
    static void write_part10 (const WORKING_PATH& working_path, const NAMES& names, const SETTING& setting) {
        QOB::console_info ("ACT_mUploadPart10Json");
        write_video_manifest (working_path.project (), 10, names.mEnumVideoStitchFile, IMPL::UPLOAD_CLAZZ,
                              setting.mFileWriterBufferSize);
    }
};

} // namespace ZORV

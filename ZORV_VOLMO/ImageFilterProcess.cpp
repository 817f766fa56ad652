#include "ImageFilterProcess.hpp"

#include "native/ImageFilterHandle.hpp"
#include "project/ImageROIRequests.hpp"
#include "native/LibraryObject.hpp"
#include "native/PoolPass.hpp"
#include "ProcessFrame.hpp"

namespace ZORV {

using QOB::int32;
using QOB::int64;
using QOB::uint8;

class ImageFilterProcess::Private::Implement final : public ProcessFrame<Implement> {
public:
    static constexpr char NAME[] = "ImageFilterProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = ThreadedSetting;
    static constexpr const auto& SETTING_KEYS = THREADED_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/images", "results/images"};

    // One panorama to filter, with its one region.
    struct NDS_mImageFilterData {
        QOB::String<char> mPanoId;
        std::array<int64, 2> mResolution = {};
        int64 mX = 0;
        int64 mY = 0;
        int64 mWidth = 0;
        int64 mHeight = 0;
        int64 mType = 0;
        bool mPreview = false;
    };

    // The image that an id names, and the filtered image made from it.
    static QOB::String<char> source_path (const QOB::String<char>& working_path, const QOB::String<char>& id) {
        return working_path + QOB::Plain<char> ("extras/images/") + id + QOB::Plain<char> (".jpg");
    }

    static QOB::String<char> output_path (const QOB::String<char>& working_path, const QOB::String<char>& id) {
        return working_path + QOB::Plain<char> ("caches/images/") + id + QOB::Plain<char> (".jpg");
    }

    struct CON_mImageFilterJson {
        QOB::JsonParser mImageFilterJson;

        explicit CON_mImageFilterJson (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mImageFilterJson");
                mImageFilterJson = load_image_roi_json (r1x.project ());
            });
        }
    };

    // The requests in file order. The id names the input and output files,
    // so it must be a plain file name, and no two requests may share one:
    // two workers would write one file at once.
    struct CON_mImageFilterData {
        QOB::Array<NDS_mImageFilterData> mImageFilterData;

        explicit CON_mImageFilterData (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mImageFilterJson> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mImageFilterData");
                const QOB::Array<QOB::JsonParser> r3x = image_roi_requests (r2x.mImageFilterJson);
                mImageFilterData = QOB::Array<NDS_mImageFilterData> (r3x.length ());
                const QOB::String<char> r4x = r1x.mWorkingPath + QOB::Plain<char> (IMAGE_ROI_FILE);
                QOB::Set<QOB::String<char>> rax = QOB::Set<QOB::String<char>> (r3x.length ());
                for (int64 i = 0; i < r3x.length (); i++) {
                    read_request (r4x, r3x[i], mImageFilterData[i]);
                    ConsistencyProc::check_relative_name (r4x, mImageFilterData[i].mPanoId);
                    ConsistencyProc::check_unique_output (r4x, mImageFilterData[i].mPanoId, rax);
                    check_library_files (r1x.project (), mImageFilterData[i].mPanoId);
                }
            });
        }

        // Exactly one region: a second one is never dropped in silence.
        static void read_request (const QOB::String<char>& file, const QOB::JsonParser& request,
                                  NDS_mImageFilterData& record) {
            record.mPanoId = image_roi_pano_id (file, request);
            record.mResolution = image_roi_resolution (request);
            const QOB::Array<QOB::JsonParser> r2x = image_roi_rect_list (request);
            if (r2x.length () != 1)
                report_refused_regions (file, r2x.length ());
            dynamic_assert_as ("r2x.length () == 1", r2x.length () == 1);
            const ImageROIRect r3x = image_roi_rect (r2x[0]);
            record.mX = r3x.mX;
            record.mY = r3x.mY;
            record.mWidth = r3x.mWidth;
            record.mHeight = r3x.mHeight;
            record.mType = image_roi_integer (request, "type");
            record.mPreview = request.child (QOB::Plain<uint8> ("preview")).value (false);
        }

        // What the library reads and writes for one id. Checked here, before
        // the pass: inside it a refusal would only be reported.
        static void check_library_files (const ProjectFolder& project, const QOB::String<char>& id) {
            project.check_input (source_path (project.working_path (), id));
            project.check_output (output_path (project.working_path (), id));
        }
    };

    struct CON_mImageFilterHandle {
        QOB::AutoRef<ImageFilterHandle> mImageFilterHandle;

        explicit CON_mImageFilterHandle (QOB::SyntaxTree& tree) {
            library_handle_node (tree, "CON_mImageFilterHandle", mImageFilterHandle);
        }
    };

    // The one filter of the run. A function node: the library handle lives
    // until the filter is destroyed.
    struct SUB_mOptFlowStitchHandle {
        LibraryObject<TROV_Filter::TROV_FilterParams> mOptFlowStitchHandle;

        explicit SUB_mOptFlowStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& r1x = tree.stack (QOB::ARGV<CON_mImageFilterHandle> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("SUB_mOptFlowStitchHandle");
                mOptFlowStitchHandle =
                    make_library_object (r1x.mImageFilterHandle, &ImageFilterHandle::mCreateFilterHandle,
                                         &ImageFilterHandle::mDestroyFilterHandle);
            });
        }
    };

    struct ACT_mImageFilter {
        explicit ACT_mImageFilter (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mImageFilterData> ());
            const auto& r4x = tree.stack (QOB::ARGV<CON_mImageFilterHandle> ());
            const auto& r5x = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x] () {
                QOB::console_info ("ACT_mImageFilter");
                const ImageFilterHandle& r6x = r4x.mImageFilterHandle.to ();
                TROV_Filter::TROV_FilterParams* const r7x = r5x.mOptFlowStitchHandle.to ().mP1;
                PoolPass rax;
                rax.mPrepare = [&r6x, r7x] () {
                    QOB::console_debug ("initializing filter");
                    r6x.mInitFilterHandle (r7x);
                };
                rax.mWorkers = r2x.mThreadConcurrency;
                rax.mItems = QOB::Array<int64> (r3x.mImageFilterData.length ());
                for (int64 i = 0; i < rax.mItems.length (); i++)
                    rax.mItems[i] = i;
                rax.mJob = [&r1x, &r3x, &r6x, r7x] (const int64& item) {
                    filter_image (r1x.project (), r3x.mImageFilterData[item], r6x, r7x);
                };
                rax.mFinalCode = [&r6x, r7x] () { return int64 (r6x.mGetFilterCode (r7x)); };
                run_pool_pass ("ImageFilterProcess error", rax);
            });
        }

        // On a worker. The library takes the low 32 bits of each number.
        static void filter_image (const ProjectFolder& project, const NDS_mImageFilterData& record,
                                  const ImageFilterHandle& handle, TROV_Filter::TROV_FilterParams* const& filter) {
            QOB::console_debug ("processing image [", record.mPanoId, "]");
            QOB::String<char> r1x = source_path (project.working_path (), record.mPanoId);
            QOB::String<char> r2x = output_path (project.working_path (), record.mPanoId);
            project.prepare_output (r2x);
            handle.mExecuteFilterHandle (filter, &r1x.get (0), &r2x.get (0), int32 (record.mType), record.mPreview,
                                         int32 (record.mX), int32 (record.mY), int32 (record.mWidth),
                                         int32 (record.mHeight));
        }
    };

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mImageFilter>;
};

QOB::StrongRef<Process> create_ImageFilterProcess () {
    return ImageFilterProcess::Private::Implement::create ();
}

} // namespace ZORV

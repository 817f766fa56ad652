/*
 * Runs a native filter library over the images that a request list names, one region per image,
 * and writes each result under the same id in another folder. Control starts at the action list:
 * the filter action pulls in the parsed requests, the checked records, the library handle and one
 * filter object through the tree. Every record is read and checked before the worker pass begins.
 * The pass then initializes the filter, hands record indices to the workers and asks the filter
 * for a final code. All workers share that one filter and read the records without changing them;
 * only the output paths differ from item to item.
 */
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
        // Nothing is inserted between the parts, so working_path must end with its separator:
        // "/w/" and id "p1" give "/w/extras/images/p1.jpg".
        return working_path + QOB::Plain<char> ("extras/images/") + id + QOB::Plain<char> (".jpg");
    }

    // The file name equals the source's and only the folder differs, so filtering never writes
    // over the requested image.
    static QOB::String<char> output_path (const QOB::String<char>& working_path, const QOB::String<char>& id) {
        return working_path + QOB::Plain<char> ("caches/images/") + id + QOB::Plain<char> (".jpg");
    }

    struct CON_mImageFilterJson {
        QOB::JsonParser mImageFilterJson;

        // Other nodes are requested in the constructor, but their fields are read only inside the
        // body given to then. The nodes below that have such a body keep the same split.
        explicit CON_mImageFilterJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mImageFilterJson");
                mImageFilterJson = load_image_roi_json (working.project ());
            });
        }
    };

    // The requests in file order. The id names the input and output files,
    // so it must be a plain file name, and no two requests may share one:
    // two workers would write one file at once.
    struct CON_mImageFilterData {
        QOB::Array<NDS_mImageFilterData> mImageFilterData;

        explicit CON_mImageFilterData (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& filter_json = tree.stack (QOB::ARGV<CON_mImageFilterJson> ());
            tree.then ([this, &working, &filter_json] () {
                QOB::console_info ("CON_mImageFilterData");
                const QOB::Array<QOB::JsonParser> requests = image_roi_requests (filter_json.mImageFilterJson);
                // Sized once to the request count and filled in place, so record i belongs to
                // request i and the pass can address records by index.
                mImageFilterData = QOB::Array<NDS_mImageFilterData> (requests.length ());
                const QOB::String<char> request_file = working.mWorkingPath + QOB::Plain<char> (IMAGE_ROI_FILE);
                // Lives across the whole loop, so an id is compared with those of all earlier
                // requests: with "a", "b", "a" the third is refused.
                QOB::Set<QOB::String<char>> pano_ids = QOB::Set<QOB::String<char>> (requests.length ());
                for (int64 i = 0; i < requests.length (); i++) {
                    // Must come first, since it fills the id that the next three checks use. The
                    // name check precedes the file check, which builds paths from that id.
                    read_request (request_file, requests[i], mImageFilterData[i]);
                    ConsistencyProc::check_relative_name (request_file, mImageFilterData[i].mPanoId);
                    ConsistencyProc::check_unique_output (request_file, mImageFilterData[i].mPanoId, pano_ids);
                    check_library_files (working.project (), mImageFilterData[i].mPanoId);
                }
            });
        }

        // Exactly one region: a second one is never dropped in silence.
        static void read_request (const QOB::String<char>& file, const QOB::JsonParser& request,
                                  NDS_mImageFilterData& record) {
            record.mPanoId = image_roi_pano_id (file, request);
            record.mResolution = image_roi_resolution (request);
            const QOB::Array<QOB::JsonParser> rects = image_roi_rect_list (request);
            if (rects.length () != 1)
                report_refused_regions (file, rects.length ());
            // Zero regions are refused just as two are, so rects[0] below exists and is the whole
            // list.
            dynamic_assert_as ("r2x.length () == 1", rects.length () == 1);
            const ImageROIRect rect = image_roi_rect (rects[0]);
            record.mX = rect.mX;
            record.mY = rect.mY;
            record.mWidth = rect.mWidth;
            record.mHeight = rect.mHeight;
            record.mType = image_roi_integer (request, "type");
            // Preview is off when the request does not give it.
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
        // Destroyed through the library's own mDestroyFilterHandle, so the library handle must
        // still be usable at that moment.
        LibraryObject<TROV_Filter::TROV_FilterParams> mOptFlowStitchHandle;

        explicit SUB_mOptFlowStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& handle = tree.stack (QOB::ARGV<CON_mImageFilterHandle> ());
            tree.then ([this, &handle] () {
                QOB::console_info ("SUB_mOptFlowStitchHandle");
                mOptFlowStitchHandle =
                    make_library_object (handle.mImageFilterHandle, &ImageFilterHandle::mCreateFilterHandle,
                                         &ImageFilterHandle::mDestroyFilterHandle);
            });
        }
    };

    struct ACT_mImageFilter {
        explicit ACT_mImageFilter (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& filter_data = tree.stack (QOB::ARGV<CON_mImageFilterData> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mImageFilterHandle> ());
            const auto& filter_handle = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
            tree.then ([&working, &setting, &filter_data, &handle, &filter_handle] () {
                QOB::console_info ("ACT_mImageFilter");
                const ImageFilterHandle& library = handle.mImageFilterHandle.to ();
                // A borrowed pointer: the filter node keeps ownership. The lambdas below copy it,
                // and the pass they belong to is a local that ends with this body.
                TROV_Filter::TROV_FilterParams* const filter = filter_handle.mOptFlowStitchHandle.to ().mP1;
                PoolPass pass;
                // Creating the filter does not initialize it; that happens here, as part of the
                // pass and ahead of its items.
                pass.mPrepare = [&library, filter] () {
                    QOB::console_debug ("initializing filter");
                    library.mInitFilterHandle (filter);
                };
                pass.mWorkers = setting.mThreadConcurrency;
                // The items are indices, not records: three requests give 0, 1, 2, and the job
                // looks its record up. An empty request list gives a pass without items.
                pass.mItems = QOB::Array<int64> (filter_data.mImageFilterData.length ());
                for (int64 i = 0; i < pass.mItems.length (); i++)
                    pass.mItems[i] = i;
                // Runs concurrently, so it may only read what it captures by reference. Workers
                // write to different files because the ids were checked to be distinct.
                pass.mJob = [&working, &filter_data, &library, filter] (const int64& item) {
                    filter_image (working.project (), filter_data.mImageFilterData[item], library, filter);
                };
                // filter_image returns nothing, so the pass gets its result code from the shared
                // filter instead.
                pass.mFinalCode = [&library, filter] () { return int64 (library.mGetFilterCode (filter)); };
                run_pool_pass ("ImageFilterProcess error", pass);
            });
        }

        // On a worker. The library takes the low 32 bits of each number.
        static void filter_image (const ProjectFolder& project, const NDS_mImageFilterData& record,
                                  const ImageFilterHandle& handle, TROV_Filter::TROV_FilterParams* const& filter) {
            QOB::console_debug ("processing image [", record.mPanoId, "]");
            // Local strings, so each call has its own path text, alive until the library returns;
            // the library is given pointers to the first characters.
            QOB::String<char> source = source_path (project.working_path (), record.mPanoId);
            QOB::String<char> output = output_path (project.working_path (), record.mPanoId);
            // Has to stay ahead of the library call, which writes to this path.
            project.prepare_output (output);
            // A width of 4294967300, which is 2^32 + 4, would arrive as 4; numbers within the
            // int32 range arrive unchanged.
            handle.mExecuteFilterHandle (filter, &source.get (0), &output.get (0), int32 (record.mType),
                                         record.mPreview, int32 (record.mX), int32 (record.mY), int32 (record.mWidth),
                                         int32 (record.mHeight));
        }
    };

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mImageFilter>;
};

QOB::StrongRef<Process> create_ImageFilterProcess () {
    return ImageFilterProcess::Private::Implement::create ();
}

} // namespace ZORV

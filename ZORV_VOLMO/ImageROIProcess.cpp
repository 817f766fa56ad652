/*
 * Repairs requested regions in panoramas that were stitched earlier. Each nested struct is a node
 * of a syntax tree: its constructor declares the nodes it reads with stack, and the body given to
 * then fills its field once those have played. Two inputs, the region requests and the stitch
 * data, meet in CON_mImageROIRequiredFile, which matches them by panorama id and checks the paths
 * before any work starts. The resulting bits select the configurations to initialise and the items
 * of the worker pool. ACT_mImageROI then runs one RepairJob per selected panorama on a single
 * shared stitcher, and ACT_mCleanImage removes the stitch tables afterwards.
 */
#include "ImageROIProcess.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"
#include "ProcessFrame.hpp"
#include "native/ImageROIHandle.hpp"
#include "native/LibraryObject.hpp"
#include "native/PoolPass.hpp"
#include "project/ImageROIRequests.hpp"
#include "project/StitchData.hpp"
#include "stitching/Configurations.hpp"
#include "stitching/HdrSources.hpp"
#include "native/LibraryText.hpp"
#include "stitching/StereoRotRecords.hpp"

namespace ZORV {

using QOB::int32;
using QOB::int64;
using QOB::uint8;
using QOB::VAR_NONE;

// ProcessFrame receives this class as its own template argument, so the frame can reach the
// constants, SETTING and ACTION_LIST below by name. Renaming one of them is a change to the
// interface with the frame.
class ImageROIProcess::Private::Implement final : public ProcessFrame<Implement> {
public:
    static constexpr char NAME[] = "ImageROIProcess";
    // Both texts are fixed when this source file is compiled, so they tell the age of this object
    // file and not that of the linked library.
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = ThreadedSetting;
    static constexpr const auto& SETTING_KEYS = THREADED_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/images", "caches/videos", "results/videos"};

    using NDS_mImageROIRect = ImageROIRect;

    // One requested panorama and its regions.
    struct NDS_mImageROIData {
        // Held as narrow text, while the names in the stitch data are UTF-8;
        // CON_mImageROIDataMappingSet converts before the two are compared.
        QOB::String<char> mPanoId;
        std::array<int64, 2> mResolution = {};
        // May be empty after reading. An empty list is refused by the worker that takes the
        // panorama, not by the node that reads the request.
        QOB::Array<NDS_mImageROIRect> mRect;
    };

    // One stitched panorama, read as the stereo-rotation step reads it.
    // Paths are relative to the working folder.
    using NDS_mStitchDataImage = stereo_rot::NDS_mStitchDataImage;

    struct CON_mImageROIJson {
        QOB::JsonParser mImageROIJson;

        // The constructor declares the dependency and plays nothing. The body runs later and reads
        // working through a captured reference, so it must not be used for anything needed at
        // declaration time.
        explicit CON_mImageROIJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mImageROIJson");
                mImageROIJson = load_image_roi_json (working.project ());
            });
        }
    };

    struct CON_mImageROIData {
        QOB::Array<NDS_mImageROIData> mImageROIData;

        explicit CON_mImageROIData (QOB::SyntaxTree& tree) {
            const auto& roi_json = tree.stack (QOB::ARGV<CON_mImageROIJson> ());
            // Only to name the request file in a refusal.
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &roi_json, &working] () {
                QOB::console_info ("CON_mImageROIData");
                const QOB::Array<QOB::JsonParser> requests = image_roi_requests (roi_json.mImageROIJson);
                // Sized once and then filled by index, so the reference taken in the loop stays
                // valid. The position of a request here is also the value that
                // CON_mImageROIDataMappingSet stores for its id.
                mImageROIData = QOB::Array<NDS_mImageROIData> (requests.length ());
                const QOB::String<char> request_file = working.mWorkingPath + QOB::Plain<char> (IMAGE_ROI_FILE);
                for (int64 i = 0; i < requests.length (); i++) {
                    NDS_mImageROIData& roi_data = mImageROIData[i];
                    roi_data.mPanoId = image_roi_pano_id (request_file, requests[i]);
                    roi_data.mResolution = image_roi_resolution (requests[i]);
                    const QOB::Array<QOB::JsonParser> rects = image_roi_rect_list (requests[i]);
                    roi_data.mRect = QOB::Array<NDS_mImageROIRect> (rects.length ());
                    // The regions keep the order of the request, and region_values later hands
                    // them to the library in that same order.
                    for (int64 k = 0; k < rects.length (); k++)
                        roi_data.mRect[k] = image_roi_rect (rects[k]);
                }
            });
        }
    };

    // The UTF-8 form of each panorama id, mapped to its first request.
    struct CON_mImageROIDataMappingSet {
        // The value stored with each key is an index into mImageROIData, so the two nodes must be
        // built from the same request list.
        QOB::Set<QOB::String<uint8>> mImageROIDataMappingSet;

        explicit CON_mImageROIDataMappingSet (QOB::SyntaxTree& tree) {
            const auto& roi_data = tree.stack (QOB::ARGV<CON_mImageROIData> ());
            tree.then ([this, &roi_data] () {
                QOB::console_info ("CON_mImageROIDataMappingSet");
                mImageROIDataMappingSet = QOB::Set<QOB::String<uint8>> (roi_data.mImageROIData.length ());
                for (int64 i = 0; i < roi_data.mImageROIData.length (); i++) {
                    // Goes from narrow text through UTF-16 to UTF-8, because the lookups use the
                    // UTF-8 mName of a stitch record. A key in another encoding would miss for ids
                    // outside ASCII.
                    const QOB::String<char16_t> pano_id =
                        QOB::StringProc::cvt_as_ws (roi_data.mImageROIData[i].mPanoId);
                    // With requests for A, B and A again, A maps to 0 and B to 1. The regions of
                    // the third request are then not looked up, so the regions of one panorama
                    // belong in one request.
                    mImageROIDataMappingSet.add (QOB::StringProc::cvt_u16s_u8s (pano_id), i);
                }
            });
        }
    };

    // Every path text is checked as it is read: none may leave the project.
    struct CON_mStitchData {
        // Read here together with the image records, but used by CON_mImageStitchPanoramaWidth
        // alone to work out the panorama sizes.
        QOB::String<char> mStitchMainParam;
        QOB::Array<NDS_mStitchDataImage> mStitchDataImage;

        explicit CON_mStitchData (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_json = tree.stack (QOB::ARGV<CON_mStitchDataJson> ());
            tree.then ([this, &working, &stitch_json] () {
                QOB::console_info ("CON_mStitchData");
                const StitchRecordReader reader = StitchRecordReader (working.mWorkingPath);
                mStitchMainParam = reader.text (stitch_json.mStitchDataJson, "stitch_main_param");
                mStitchDataImage = stereo_rot::read_image_records (stitch_json.mStitchDataJson, reader);
            });
        }
    };

    // The panorama size of each resolution class under "stitch_main_param".
    struct CON_mImageStitchPanoramaWidth {
        stitch::PanoramaSizes mImageStitchPanoramaWidth;

        explicit CON_mImageStitchPanoramaWidth (QOB::SyntaxTree& tree) {
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &stitch_data] () {
                QOB::console_info ("CON_mImageStitchPanoramaWidth");
                // The stereo_rig rule is the one that StereoRotStitchMainProcess declares as its
                // LARGEST_UNDER_HIGH. The repair works on panoramas of that rig, so the two
                // choices belong together.
                mImageStitchPanoramaWidth =
                    stitch::panorama_sizes (stitch_data.mStitchMainParam, stitch::LargestUnderHigh::stereo_rig);
            });
        }
    };

    // The stitched panoramas that a request names. Two of them with one
    // output would have two workers write one file at once: refused.
    struct CON_mImageROIRequiredFile {
        // Bit i stands for mStitchDataImage[i]. The same index later serves as the pool item, so
        // the image array must keep its order between this node and the pass.
        QOB::BitSet<> mImageROIRequiredFile;

        explicit CON_mImageROIRequiredFile (QOB::SyntaxTree& tree) {
            const auto& mapping = tree.stack (QOB::ARGV<CON_mImageROIDataMappingSet> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &mapping, &stitch_data, &working] () {
                QOB::console_info ("CON_mImageROIRequiredFile");
                const QOB::Array<NDS_mStitchDataImage>& images = stitch_data.mStitchDataImage;
                mImageROIRequiredFile = QOB::BitSet<> (images.length ());
                for (int64 i = 0; i < images.length (); i++) {
                    // The loop runs over the stitched images, not over the requests. For images A,
                    // B, C and requests B, D, bit 1 alone is set; D matches no image and is passed
                    // over without a message from this node.
                    if (mapping.mImageROIDataMappingSet.find (images[i].mName) != VAR_NONE)
                        mImageROIRequiredFile.get (i) = true;
                }
                const StitchRecordReader reader = StitchRecordReader (working.mWorkingPath);
                // Shared by all turns of the loop, so that each output is compared with those of
                // the panoramas selected before it. Records that no request names are not entered
                // and cannot clash.
                QOB::Set<QOB::String<char>> outputs;
                for (const int64 i : mImageROIRequiredFile.iter ()) {
                    ConsistencyProc::check_unique_output (reader.file (), images[i].mDst1, outputs);
                    check_library_files (working.project (), images[i]);
                }
            });
        }

        // What the library writes and reads for one panorama. Checked here,
        // before the pass: inside it a refusal would only be reported. The
        // output must be nothing or a regular file, and each source and the
        // configuration that is there a regular file, inside the project.
        static void check_library_files (const ProjectFolder& project, const NDS_mStitchDataImage& record) {
            project.check_output (project.working_path () + record.mDst1);
            // Walks pointers to the three source lists, so no list is copied. With six paths in
            // each list this makes 18 source checks for one panorama.
            for (const QOB::Array<QOB::String<char>, QOB::ARGC<6>>* i : {&record.mSrc1, &record.mSrc2, &record.mSrc3}) {
                for (int64 k = 0; k < i->length (); k++)
                    project.check_named_input ((*i)[k]);
            }
            project.check_named_input (record.mConfig);
        }
    };

    // The configurations of the requested panoramas, in order of first use.
    // Only the first panorama of a configuration has its source read.
    struct CON_mImageStitchConfigProprety {
        stitch::StitchConfigurations mImageStitchConfigProprety;

        explicit CON_mImageStitchConfigProprety (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& panorama_widths = tree.stack (QOB::ARGV<CON_mImageStitchPanoramaWidth> ());
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            tree.stack (QOB::ARGV<CON_mImageStitchPanoramaWidth> ());
            // This dependency also sets an order: the outputs, sources and configurations of the
            // selected records have passed their checks before the body below reads a source
            // image.
            const auto& required = tree.stack (QOB::ARGV<CON_mImageROIRequiredFile> ());
            tree.then ([this, &working, &stitch_data, &panorama_widths, &required] () {
                QOB::console_info ("CON_mImageStitchConfigProprety");
                // Where the stitcher's Init writes its tables.
                working.project ().check_folder (working.mWorkingPath + QOB::Plain<char> ("caches/"));
                // Limited to the required bits, so a panorama that no request names adds no
                // configuration and its sources are not opened for this purpose.
                mImageStitchConfigProprety =
                    stitch::stitch_configurations (stitch_data.mStitchDataImage, required.mImageROIRequiredFile,
                                                   panorama_widths.mImageStitchPanoramaWidth, working.project ());
            });
        }
    };

    struct CON_mImageROIHandle {
        QOB::AutoRef<ImageROIHandle> mImageROIHandle;

        explicit CON_mImageROIHandle (QOB::SyntaxTree& tree) {
            // The shared helper is given the tree and the field to fill, so this node has no body
            // of its own.
            library_handle_node (tree, "CON_mImageROIHandle", mImageROIHandle);
        }
    };

    // The one stitcher of the run. A function node: the library handle
    // lives until the stitcher is destroyed.
    struct SUB_mOptFlowStitchHandle {
        OptFlowStitcherRef mOptFlowStitchHandle;

        explicit SUB_mOptFlowStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& handle = tree.stack (QOB::ARGV<CON_mImageROIHandle> ());
            tree.then ([this, &handle] () {
                QOB::console_info ("SUB_mOptFlowStitchHandle");
                renew_optflow_stitcher (mOptFlowStitchHandle, handle.mImageROIHandle);
            });
        }
    };

    // What a worker reads to repair one panorama; it writes none of it.
    struct RepairJob {
        // These members are references into nodes of the tree, so copies of the job read the same
        // data. The nodes must outlive the pass and stay unchanged while workers run.
        const ProjectFolder& mProject;
        const QOB::Array<NDS_mStitchDataImage>& mStitchDataImage;
        const QOB::Array<NDS_mImageROIData>& mImageROIData;
        const QOB::Set<QOB::String<uint8>>& mImageROIDataMappingSet;
        const ImageROIHandle& mHandle;
        // One stitcher, shared by the workers of the pass. The pointer is borrowed from
        // SUB_mOptFlowStitchHandle, and the job must not release it.
        TROV_StereoRotStitch::TROV_OptFlowStitchParams* mStitcher;

        // The library takes its sources as src1_k, src2_k, src3_k for k = 0
        // to 5, and the low 32 bits of each region value.
        void operator() (const int64& item) const {
            // The item is an index into the stitch records, not into the requests; the request is
            // found further down through the name of the record.
            const NDS_mStitchDataImage& image = mStitchDataImage[item];
            QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (image.mDst1), "]");
            const QOB::String<char>& working_folder = mProject.working_path ();
            const QOB::String<char> output = working_folder + image.mDst1;
            // The repair takes HDR sources, so a record whose hdr is false is refused before its
            // source paths are put together. The refusal names the stitch data file, the key and
            // the value.
            if (!image.mHdr)
                ConsistencyProc::report_refused_value (StitchRecordReader (working_folder).file (), "hdr", "false");
            dynamic_assert (mStitchDataImage[item].mHdr);
            // A named local, so that the texts it hands over still exist while the library call at
            // the end runs.
            const stereo_rot::HdrSources sources (working_folder, image);
            // Here map gives the stored request index, whereas CON_mImageROIRequiredFile merely
            // tests with find whether the name is present. Since that test set the bit of this
            // item, the assertion below holds as long as both nodes use the same mapping.
            const int64 kx = mImageROIDataMappingSet.map (image.mName);
            dynamic_assert (kx != VAR_NONE);
            const QOB::Array<NDS_mImageROIRect>& rects = mImageROIData[kx].mRect;
            // The library wants one array per value instead of one record per region. Regions (10,
            // 20, 30, 40) and (50, 60, 70, 80) become x 10, 50, then y 20, 60, then width 30, 70
            // and height 40, 80. Entry k of all four arrays describes region k.
            const QOB::Array<int32> x_values = region_values (rects, "x = ", &NDS_mImageROIRect::mX);
            const QOB::Array<int32> y_values = region_values (rects, "y = ", &NDS_mImageROIRect::mY);
            const QOB::Array<int32> width_values = region_values (rects, "width = ", &NDS_mImageROIRect::mWidth);
            const QOB::Array<int32> height_values = region_values (rects, "height = ", &NDS_mImageROIRect::mHeight);
            // A request without regions fails here, at its first value.
            if (rects.length () == 0)
                report_refused_regions (working_folder + QOB::Plain<char> (IMAGE_ROI_FILE), 0);
            // Element 0 exists because the empty request was refused just above. The pointers lead
            // into the four local arrays, which must stay in place and unresized until the library
            // call returns.
            const int32* const columns[4] = {&x_values[0], &y_values[0], &width_values[0], &height_values[0]};
            // Comes after the refusals of this item, so a panorama that is turned down does not
            // have its output prepared.
            mProject.prepare_output (output);
            // The four columns go in as x, y, width, height, followed by their common length. All
            // of them are int32 pointers, so the compiler would not notice two that were swapped.
            mHandle.mExecutePanoRepairHandle (mStitcher, sources.texts (), library_text (output), columns[0],
                                              columns[1], columns[2], columns[3], int32 (rects.length ()),
                                              float (image.mGain[0]), float (image.mGain[1]), float (image.mGain[2]));
        }

        // One value of every region, each on a VERBOSE line after head.
        static QOB::Array<int32> region_values (const QOB::Array<NDS_mImageROIRect>& rects,
                                                const QOB::Plain<char>& head, int64 NDS_mImageROIRect::*field) {
            // The member pointer picks which value to collect, so one loop serves all four
            // columns. No regions give an empty array and no log lines.
            QOB::Array<int32> ret = QOB::Array<int32> (rects.length ());
            for (int64 i = 0; i < rects.length (); i++) {
                // Keeps the low 32 bits without a range check: 4294967301, which is 4294967296 +
                // 5, becomes 5. The log line prints the narrowed value, so it shows what the
                // library receives.
                ret[i] = int32 (rects[i].*field);
                QOB::console_verbose (head, int64 (ret[i]));
            }
            return ret;
        }
    };

    // Gathers what the earlier nodes worked out and runs the repair as one pool pass. Initialising
    // the configurations belongs to the pass as its preparation, since the stitcher needs them
    // before it can repair a panorama.
    struct ACT_mImageROI {
        explicit ACT_mImageROI (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& stitch_data = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& required = tree.stack (QOB::ARGV<CON_mImageROIRequiredFile> ());
            const auto& configs = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            const auto& roi_data = tree.stack (QOB::ARGV<CON_mImageROIData> ());
            const auto& mapping = tree.stack (QOB::ARGV<CON_mImageROIDataMappingSet> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mImageROIHandle> ());
            const auto& stitcher_handle = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
            tree.then ([&working, &setting, &stitch_data, &required, &configs, &roi_data, &mapping, &handle,
                        &stitcher_handle] () {
                QOB::console_info ("ACT_mImageROI");
                const ImageROIHandle& library = handle.mImageROIHandle.to ();
                TROV_StereoRotStitch::TROV_OptFlowStitchParams* const stitcher =
                    stitcher_handle.mOptFlowStitchHandle.to ().mP1;
                // The pass and the lambdas in it refer to locals of this body, so they may be used
                // only until run_pool_pass returns.
                PoolPass pass;
                pass.mPrepare = [&] () {
                    QOB::console_debug ("initializing stitch");
                    init_configurations (working.mWorkingPath, stitch_data.mStitchDataImage,
                                         required.mImageROIRequiredFile, configs.mImageStitchConfigProprety, library,
                                         stitcher);
                };
                pass.mWorkers = setting.mThreadConcurrency;
                // The set bits become the items: bits 0 and 3 give two jobs, for
                // mStitchDataImage[0] and mStitchDataImage[3].
                pass.mItems = required.mImageROIRequiredFile.range ();
                pass.mJob = RepairJob{.mProject = working.project (),
                                      .mStitchDataImage = stitch_data.mStitchDataImage,
                                      .mImageROIData = roi_data.mImageROIData,
                                      .mImageROIDataMappingSet = mapping.mImageROIDataMappingSet,
                                      .mHandle = library,
                                      .mStitcher = stitcher};
                // Asks the library for the code of this stitcher and widens it to int64. The
                // pointer is captured by value, the library by reference.
                pass.mFinalCode = [&library, stitcher] () { return int64 (library.mOptFlow.mCode (stitcher)); };
                run_pool_pass ("ImageROIProcess error", pass);
            });
        }

        // Every configuration that a requested panorama uses, once.
        static void init_configurations (const QOB::String<char>& working_path,
                                         const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& required,
                                         const stitch::StitchConfigurations& configurations,
                                         const ImageROIHandle& handle,
                                         TROV_StereoRotStitch::TROV_OptFlowStitchParams* const& stitcher) {
            // Goes from images to configurations through mConfig. Required images 0, 2 and 5 with
            // configurations a, b and a select a and b, so two initialisations serve three
            // panoramas. An unknown configuration is refused, which should not occur while both
            // arguments come from the same required bits.
            const QOB::BitSet<> selected = stitch::configuration_selection (
                required, configurations, [&images] (const int64& i) { return images[i].mConfig; },
                stitch::UnknownConfiguration::refused);
            // Joined without a separator, so the working path must end with one: "/p/" gives
            // "/p/caches/". This is the folder that CON_mImageStitchConfigProprety has already
            // checked.
            const QOB::String<char> tables_folder = working_path + QOB::Plain<char> ("caches/");
            stitch::init_configurations (
                "image stitch : ", selected, configurations, working_path,
                [&] (const QOB::String<char>& path, const stitch::NDS_mImageStitchConfigProprety& item) {
                    // The image size goes before the panorama size, width before height in the
                    // first pair. The stitcher is the one that the workers use later, so its state
                    // carries over into the pass.
                    handle.mOptFlow.mInit (stitcher, library_text (path), library_text (tables_folder),
                                           item.mImageWidth, item.mImageHeight, item.mPanoramaSize[0],
                                           item.mPanoramaSize[1]);
                });
        }
    };

    // Stands after ACT_mImageROI in ACTION_LIST because that action has the stitcher write tables
    // under caches/. Moved ahead of it, this would leave the new tables behind.
    struct ACT_mCleanImage {
        explicit ACT_mCleanImage (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&working] () {
                QOB::console_info ("ACT_mCleanImage");
                erase_stitch_tables (working.project ());
            });
        }
    };

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mImageROI, ACT_mCleanImage>;
};

// The header declares Implement without defining it, so code outside this source file gets an
// instance through this function and sees it as a plain Process.
QOB::StrongRef<Process> create_ImageROIProcess () {
    return ImageROIProcess::Private::Implement::create ();
}

} // namespace ZORV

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

class ImageROIProcess::Private::Implement final : public ProcessFrame<Implement> {
public:
    static constexpr char NAME[] = "ImageROIProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    using SETTING = ThreadedSetting;
    static constexpr const auto& SETTING_KEYS = THREADED_SETTING_KEYS;

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {"caches/images", "caches/videos", "results/videos"};

    using NDS_mImageROIRect = ImageROIRect;

    // One requested panorama and its regions.
    struct NDS_mImageROIData {
        QOB::String<char> mPanoId;
        std::array<int64, 2> mResolution = {};
        QOB::Array<NDS_mImageROIRect> mRect;
    };

    // One stitched panorama, read as the stereo-rotation step reads it.
    // Paths are relative to the working folder.
    using NDS_mStitchDataImage = stereo_rot::NDS_mStitchDataImage;

    struct CON_mImageROIJson {
        QOB::JsonParser mImageROIJson;

        explicit CON_mImageROIJson (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mImageROIJson");
                mImageROIJson = load_image_roi_json (r1x.project ());
            });
        }
    };

    struct CON_mImageROIData {
        QOB::Array<NDS_mImageROIData> mImageROIData;

        explicit CON_mImageROIData (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mImageROIJson> ());
            // Only to name the request file in a refusal.
            const auto& r5x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x, &r5x] () {
                QOB::console_info ("CON_mImageROIData");
                const QOB::Array<QOB::JsonParser> r2x = image_roi_requests (r1x.mImageROIJson);
                mImageROIData = QOB::Array<NDS_mImageROIData> (r2x.length ());
                const QOB::String<char> r6x = r5x.mWorkingPath + QOB::Plain<char> (IMAGE_ROI_FILE);
                for (int64 i = 0; i < r2x.length (); i++) {
                    NDS_mImageROIData& r3x = mImageROIData[i];
                    r3x.mPanoId = image_roi_pano_id (r6x, r2x[i]);
                    r3x.mResolution = image_roi_resolution (r2x[i]);
                    const QOB::Array<QOB::JsonParser> r4x = image_roi_rect_list (r2x[i]);
                    r3x.mRect = QOB::Array<NDS_mImageROIRect> (r4x.length ());
                    for (int64 k = 0; k < r4x.length (); k++)
                        r3x.mRect[k] = image_roi_rect (r4x[k]);
                }
            });
        }
    };

    // The UTF-8 form of each panorama id, mapped to its first request.
    struct CON_mImageROIDataMappingSet {
        QOB::Set<QOB::String<uint8>> mImageROIDataMappingSet;

        explicit CON_mImageROIDataMappingSet (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mImageROIData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mImageROIDataMappingSet");
                mImageROIDataMappingSet = QOB::Set<QOB::String<uint8>> (r1x.mImageROIData.length ());
                for (int64 i = 0; i < r1x.mImageROIData.length (); i++) {
                    const QOB::String<char16_t> r2x = QOB::StringProc::cvt_as_ws (r1x.mImageROIData[i].mPanoId);
                    mImageROIDataMappingSet.add (QOB::StringProc::cvt_u16s_u8s (r2x), i);
                }
            });
        }
    };

    // Every path text is checked as it is read: none may leave the project.
    struct CON_mStitchData {
        QOB::String<char> mStitchMainParam;
        QOB::Array<NDS_mStitchDataImage> mStitchDataImage;

        explicit CON_mStitchData (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchDataJson> ());
            tree.then ([this, &r1x, &r2x] () {
                QOB::console_info ("CON_mStitchData");
                const StitchRecordReader r3x = StitchRecordReader (r1x.mWorkingPath);
                mStitchMainParam = r3x.text (r2x.mStitchDataJson, "stitch_main_param");
                mStitchDataImage = stereo_rot::read_image_records (r2x.mStitchDataJson, r3x);
            });
        }
    };

    // The panorama size of each resolution class under "stitch_main_param".
    struct CON_mImageStitchPanoramaWidth {
        stitch::PanoramaSizes mImageStitchPanoramaWidth;

        explicit CON_mImageStitchPanoramaWidth (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("CON_mImageStitchPanoramaWidth");
                mImageStitchPanoramaWidth =
                    stitch::panorama_sizes (r1x.mStitchMainParam, stitch::LargestUnderHigh::stereo_rig);
            });
        }
    };

    // The stitched panoramas that a request names. Two of them with one
    // output would have two workers write one file at once: refused.
    struct CON_mImageROIRequiredFile {
        QOB::BitSet<> mImageROIRequiredFile;

        explicit CON_mImageROIRequiredFile (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<CON_mImageROIDataMappingSet> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &r1x, &r2x, &r3x] () {
                QOB::console_info ("CON_mImageROIRequiredFile");
                const QOB::Array<NDS_mStitchDataImage>& r4x = r2x.mStitchDataImage;
                mImageROIRequiredFile = QOB::BitSet<> (r4x.length ());
                for (int64 i = 0; i < r4x.length (); i++) {
                    if (r1x.mImageROIDataMappingSet.find (r4x[i].mName) != VAR_NONE)
                        mImageROIRequiredFile.get (i) = true;
                }
                const StitchRecordReader r5x = StitchRecordReader (r3x.mWorkingPath);
                QOB::Set<QOB::String<char>> rax;
                for (const int64 i : mImageROIRequiredFile.iter ()) {
                    ConsistencyProc::check_unique_output (r5x.file (), r4x[i].mDst1, rax);
                    check_library_files (r3x.project (), r4x[i]);
                }
            });
        }

        // What the library writes and reads for one panorama. Checked here,
        // before the pass: inside it a refusal would only be reported. The
        // output must be nothing or a regular file, and each source and the
        // configuration that is there a regular file, inside the project.
        static void check_library_files (const ProjectFolder& project, const NDS_mStitchDataImage& record) {
            project.check_output (project.working_path () + record.mDst1);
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
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mImageStitchPanoramaWidth> ());
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            tree.stack (QOB::ARGV<CON_mImageStitchPanoramaWidth> ());
            const auto& r4x = tree.stack (QOB::ARGV<CON_mImageROIRequiredFile> ());
            tree.then ([this, &r1x, &r2x, &r3x, &r4x] () {
                QOB::console_info ("CON_mImageStitchConfigProprety");
                // Where the stitcher's Init writes its tables.
                r1x.project ().check_folder (r1x.mWorkingPath + QOB::Plain<char> ("caches/"));
                mImageStitchConfigProprety = stitch::stitch_configurations (
                    r2x.mStitchDataImage, r4x.mImageROIRequiredFile, r3x.mImageStitchPanoramaWidth, r1x.project ());
            });
        }
    };

    struct CON_mImageROIHandle {
        QOB::AutoRef<ImageROIHandle> mImageROIHandle;

        explicit CON_mImageROIHandle (QOB::SyntaxTree& tree) {
            library_handle_node (tree, "CON_mImageROIHandle", mImageROIHandle);
        }
    };

    // The one stitcher of the run. A function node: the library handle
    // lives until the stitcher is destroyed.
    struct SUB_mOptFlowStitchHandle {
        OptFlowStitcherRef mOptFlowStitchHandle;

        explicit SUB_mOptFlowStitchHandle (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            const auto& r1x = tree.stack (QOB::ARGV<CON_mImageROIHandle> ());
            tree.then ([this, &r1x] () {
                QOB::console_info ("SUB_mOptFlowStitchHandle");
                renew_optflow_stitcher (mOptFlowStitchHandle, r1x.mImageROIHandle);
            });
        }
    };

    // What a worker reads to repair one panorama; it writes none of it.
    struct RepairJob {
        const ProjectFolder& mProject;
        const QOB::Array<NDS_mStitchDataImage>& mStitchDataImage;
        const QOB::Array<NDS_mImageROIData>& mImageROIData;
        const QOB::Set<QOB::String<uint8>>& mImageROIDataMappingSet;
        const ImageROIHandle& mHandle;
        TROV_StereoRotStitch::TROV_OptFlowStitchParams* mStitcher;

        // The library takes its sources as src1_k, src2_k, src3_k for k = 0
        // to 5, and the low 32 bits of each region value.
        void operator() (const int64& item) const {
            const NDS_mStitchDataImage& r1x = mStitchDataImage[item];
            QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (r1x.mDst1), "]");
            const QOB::String<char>& r9x = mProject.working_path ();
            const QOB::String<char> r2x = r9x + r1x.mDst1;
            if (!r1x.mHdr)
                ConsistencyProc::report_refused_value (StitchRecordReader (r9x).file (), "hdr", "false");
            dynamic_assert (mStitchDataImage[item].mHdr);
            const stereo_rot::HdrSources rax (r9x, r1x);
            const int64 kx = mImageROIDataMappingSet.map (r1x.mName);
            dynamic_assert (kx != VAR_NONE);
            const QOB::Array<NDS_mImageROIRect>& r3x = mImageROIData[kx].mRect;
            const QOB::Array<int32> r4x = region_values (r3x, "x = ", &NDS_mImageROIRect::mX);
            const QOB::Array<int32> r5x = region_values (r3x, "y = ", &NDS_mImageROIRect::mY);
            const QOB::Array<int32> r6x = region_values (r3x, "width = ", &NDS_mImageROIRect::mWidth);
            const QOB::Array<int32> r7x = region_values (r3x, "height = ", &NDS_mImageROIRect::mHeight);
            // A request without regions fails here, at its first value.
            if (r3x.length () == 0)
                report_refused_regions (r9x + QOB::Plain<char> (IMAGE_ROI_FILE), 0);
            const int32* const r8x[4] = {&r4x[0], &r5x[0], &r6x[0], &r7x[0]};
            mProject.prepare_output (r2x);
            mHandle.mExecutePanoRepairHandle (mStitcher, rax.texts (), library_text (r2x), r8x[0], r8x[1], r8x[2],
                                              r8x[3], int32 (r3x.length ()), float (r1x.mGain[0]), float (r1x.mGain[1]),
                                              float (r1x.mGain[2]));
        }

        // One value of every region, each on a VERBOSE line after head.
        static QOB::Array<int32> region_values (const QOB::Array<NDS_mImageROIRect>& rects,
                                                const QOB::Plain<char>& head, int64 NDS_mImageROIRect::*field) {
            QOB::Array<int32> ret = QOB::Array<int32> (rects.length ());
            for (int64 i = 0; i < rects.length (); i++) {
                ret[i] = int32 (rects[i].*field);
                QOB::console_verbose (head, int64 (ret[i]));
            }
            return ret;
        }
    };

    struct ACT_mImageROI {
        explicit ACT_mImageROI (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& r2x = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& r3x = tree.stack (QOB::ARGV<CON_mStitchData> ());
            const auto& r4x = tree.stack (QOB::ARGV<CON_mImageROIRequiredFile> ());
            const auto& r5x = tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            // Declared again as the node lists it; a repeat adds no edge and leaves the play order as it is.
            tree.stack (QOB::ARGV<CON_mImageStitchConfigProprety> ());
            const auto& r7x = tree.stack (QOB::ARGV<CON_mImageROIData> ());
            const auto& r8x = tree.stack (QOB::ARGV<CON_mImageROIDataMappingSet> ());
            const auto& r9x = tree.stack (QOB::ARGV<CON_mImageROIHandle> ());
            const auto& r10x = tree.stack (QOB::ARGV<SUB_mOptFlowStitchHandle> ());
            tree.then ([&r1x, &r2x, &r3x, &r4x, &r5x, &r7x, &r8x, &r9x, &r10x] () {
                QOB::console_info ("ACT_mImageROI");
                const ImageROIHandle& r11x = r9x.mImageROIHandle.to ();
                TROV_StereoRotStitch::TROV_OptFlowStitchParams* const r12x = r10x.mOptFlowStitchHandle.to ().mP1;
                PoolPass rax;
                rax.mPrepare = [&] () {
                    QOB::console_debug ("initializing stitch");
                    init_configurations (r1x.mWorkingPath, r3x.mStitchDataImage, r4x.mImageROIRequiredFile,
                                         r5x.mImageStitchConfigProprety, r11x, r12x);
                };
                rax.mWorkers = r2x.mThreadConcurrency;
                rax.mItems = r4x.mImageROIRequiredFile.range ();
                rax.mJob = RepairJob{.mProject = r1x.project (),
                                     .mStitchDataImage = r3x.mStitchDataImage,
                                     .mImageROIData = r7x.mImageROIData,
                                     .mImageROIDataMappingSet = r8x.mImageROIDataMappingSet,
                                     .mHandle = r11x,
                                     .mStitcher = r12x};
                rax.mFinalCode = [&r11x, r12x] () { return int64 (r11x.mOptFlow.mCode (r12x)); };
                run_pool_pass ("ImageROIProcess error", rax);
            });
        }

        // Every configuration that a requested panorama uses, once.
        static void init_configurations (const QOB::String<char>& working_path,
                                         const QOB::Array<NDS_mStitchDataImage>& images, const QOB::BitSet<>& required,
                                         const stitch::StitchConfigurations& configurations,
                                         const ImageROIHandle& handle,
                                         TROV_StereoRotStitch::TROV_OptFlowStitchParams* const& stitcher) {
            const QOB::BitSet<> rax = stitch::configuration_selection (
                required, configurations, [&images] (const int64& i) { return images[i].mConfig; },
                stitch::UnknownConfiguration::refused);
            const QOB::String<char> r1x = working_path + QOB::Plain<char> ("caches/");
            stitch::init_configurations (
                "image stitch : ", rax, configurations, working_path,
                [&] (const QOB::String<char>& path, const stitch::NDS_mImageStitchConfigProprety& item) {
                    handle.mOptFlow.mInit (stitcher, library_text (path), library_text (r1x), item.mImageWidth,
                                           item.mImageHeight, item.mPanoramaSize[0], item.mPanoramaSize[1]);
                });
        }
    };

    struct ACT_mCleanImage {
        explicit ACT_mCleanImage (QOB::SyntaxTree& tree) {
            const auto& r1x = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([&r1x] () {
                QOB::console_info ("ACT_mCleanImage");
                erase_stitch_tables (r1x.project ());
            });
        }
    };

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mImageROI, ACT_mCleanImage>;
};

QOB::StrongRef<Process> create_ImageROIProcess () {
    return ImageROIProcess::Private::Implement::create ();
}

} // namespace ZORV

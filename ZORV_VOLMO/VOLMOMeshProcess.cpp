/*
 * Splits the meshes of the whole project into one mesh for each floor group and level. It runs the
 * reconstruction library in its "mesh" mode, reads back the levels, labels the faces of each level
 * with the help of the final point cloud and the panoramas, and writes each group's share as an
 * OBJ file. The data nodes lead from the JSON and PLY inputs to arrays and a KD-tree, which
 * ACT_mSplitFloorMesh joins. The library run must come first, as the level count and the meshes
 * are read from the folder it writes to.
 */
#include "VOLMOMeshProcess.hpp"

#include "ProcessFrame.hpp"
#include "native/VOLMOHandle.hpp"
#include "mesh/FaceLabelling.hpp"
#include "mesh/FinalPointCloud.hpp"
#include "mesh/FloorGroupReader.hpp"
#include "mesh/FloorSplit.hpp"
#include "mesh/LodMeshReader.hpp"
#include "mesh/PanoramaReader.hpp"
#include "mesh/PartitionObj.hpp"

namespace ZORV {

using QOB::int64;
using QOB::Plain;
using QOB::uint8;

// Nodes that are used but not defined here, such as CON_mSetting and ACT_mWorkingPath, come from
// ProcessFrame. VAR_mWorkingPath is defined again below and hides the inherited one, so the nodes
// of this class that name it get the version with the mesh folder.
class VOLMOMeshProcess::Private::Implement final : public ProcessFrame<Implement> {
public:
    static constexpr char NAME[] = "VOLMOMeshProcess";
    static constexpr char BUILD_DATE[] = __DATE__;
    static constexpr char BUILD_TIME[] = __TIME__;

    // This step has a settings type of its own because the labelling needs a search count besides
    // the number of workers. ACT_mSplitFloorMesh reads both.
    struct SETTING {
        // Workers of each level's labelling pool.
        int64 mThreadConcurrency;
        int64 mFileWriterBufferSize;
        // Nearest points of the final point cloud taken for each face.
        int64 mPointCloudSearchCount;
    };

    // Each entry ties a key to its default and, by a member pointer, to its field, so the order
    // need not follow the struct: the search count stands second here and last there. A field
    // added to SETTING needs an entry here as well, or this table gives it no value.
    static constexpr SettingKey<SETTING> SETTING_KEYS[] = {
        {"mThreadConcurrency", 64, &SETTING::mThreadConcurrency},
        {"mPointCloudSearchCount", 8, &SETTING::mPointCloudSearchCount},
        {"mFileWriterBufferSize", 268435456, &SETTING::mFileWriterBufferSize},
    };

    // The separator at the end is needed, since paths are made by plain joining. A working path
    // "p/" gives "p/caches/mesh/", and "lod_mesh.json" is appended straight to that.
    static constexpr char MESH_FOLDER[] = "caches/mesh/";

    // The JSON inputs of earlier stages, below the working path.
    static constexpr char PANORAMA_JSON[] = "caches/panorama.json";
    // This file and the PLY file below belong together: the chunks come from the JSON, and the
    // total length found with them is handed to the reader of the PLY file. Replacing one without
    // the other breaks that tie.
    static constexpr char FINAL_DATA_JSON[] = "caches/reconstruction/final_data.json";
    static constexpr char FINAL_DATA_PLY[] = "caches/reconstruction/final_data.ply";
    static constexpr char FLOOR_GROUP_FIX_JSON[] = "caches/floor_group_fix.json";

    static constexpr QOB::Plain<char> WORKING_FOLDERS[] = {MESH_FOLDER};

    using CON_mMeshReader_mEach = mesh::CON_mMeshReader_mEach;
    using CON_mPanorama_mEach = mesh::CON_mPanorama_mEach;
    using NDS_mFinalPointCloudChunk = mesh::NDS_mFinalPointCloudChunk;
    using NDS_mFinalPointCloud = mesh::NDS_mFinalPointCloud;
    using NDS_mFloorGroupFix = mesh::NDS_mFloorGroupFix;

    // The working path that initialize feeds in (ending with a separator),
    // the project folder of the run now playing, and the mesh folder below
    // it, which most nodes read.
    struct VAR_mWorkingPath : RunPlace {
        // Derived from mWorkingPath and set again with it each time this node plays, so the two
        // never belong to different runs.
        QOB::String<char> mMeshFolder;

        explicit VAR_mWorkingPath (QOB::SyntaxTree& tree) {
            // The working path is an input that changes from run to run. What is derived from it
            // therefore has to be computed in a lambda and not in a constructor.
            tree.mark_as_iteration ();
            tree.then ([this, &tree] () {
                // Must come before the join below, because it fills in mWorkingPath. In the other
                // order the mesh folder would be built on an empty path or on that of the run
                // before.
                take (tree);
                mMeshFolder = mWorkingPath + Plain<char> (MESH_FOLDER);
            });
        }
    };

    struct CON_mVOLMOHandle {
        QOB::AutoRef<VOLMOHandle> mVOLMOHandle;

        explicit CON_mVOLMOHandle (QOB::SyntaxTree& tree) {
            // The helper gets the tree, the name and the member to fill, and sets up the node's
            // work by itself, so there is no lambda here.
            library_handle_node (tree, "CON_mVOLMOHandle", mVOLMOHandle);
        }
    };

    // The library's "mesh" run makes the inputs of the split; only a
    // failure of the call itself is caught, so that its result is printed.
    struct ACT_mVOLMOMesh {
        // Looks for no results of an earlier run: each time it plays, it prepares the outputs and
        // calls the library again.
        explicit ACT_mVOLMOMesh (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& handle = tree.stack (QOB::ARGV<CON_mVOLMOHandle> ());
            tree.then ([&working, &handle] () {
                QOB::console_info ("ACT_mVOLMOMesh");
                // What the library writes there: its meshes and their list.
                working.project ().prepare_output (working.mMeshFolder + Plain<char> ("lod_mesh.json"));
                // The floor folders there are the step's own.
                working.project ().prepare_output_folder (working.mMeshFolder,
                                                          ProjectFolder::OutputFolder::FILES_AND_FOLDERS);
                // Both prepare calls have to be over by now, since the library writes into the
                // mesh folder by itself once it has the working path. The run type is a fixed text
                // here and is not read from the project's data.
                run_volmo_library (handle.mVOLMOHandle, QOB::String<uint8> (Plain<uint8> ("mesh")),
                                   working.mWorkingPath, "VOLMOMeshProcess error");
            });
        }
    };

    // The number of levels, taken from the mesh folder. No dependency ties this node to the
    // library run; only the place of ACT_mVOLMOMesh before ACT_mSplitFloorMesh in ACTION_LIST
    // does. An action put ahead of the library run must not read this node, nor CON_mMeshReader,
    // or it would see the state from before that run.
    struct CON_mLodMeshSize {
        int64 mLodMeshSize = 0;

        explicit CON_mLodMeshSize (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mLodMeshSize");
                mLodMeshSize = mesh::read_lod_mesh_size (working.project (), working.mMeshFolder);
            });
        }
    };

    // Level i from "lod_<i>.ply"; one PLY file is open at a time. The count
    // was checked as it was read, and is counted in 64 bits.
    struct CON_mMeshReader {
        // Keeps all levels in memory for the whole split, so the memory needed grows with their
        // number and size. The position in the vector is the level number, which the split uses
        // again to build the input and output paths.
        std::vector<CON_mMeshReader_mEach> mMeshReader;

        explicit CON_mMeshReader (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& lod_size = tree.stack (QOB::ARGV<CON_mLodMeshSize> ());
            tree.then ([this, &working, &lod_size] () {
                QOB::console_info ("CON_mMeshReader");
                const QOB::TimePoint start = QOB::TimePoint::monotonic ();
                // Levels are appended in rising order to keep position and level number equal. A
                // size of 3 reads levels 0, 1 and 2; a size of 0 would leave the vector empty, and
                // the split would have no level to go through.
                for (int64 i = 0; i < lod_size.mLodMeshSize; i++)
                    mMeshReader.push_back (
                        mesh::read_lod_mesh (working.project (), mesh::lod_mesh_path (working.mMeshFolder, i)));
                print_time_costs (start, QOB::TimePoint::monotonic ());
            });
        }
    };

    // Only loads the JSON. CON_mPanorama turns it into records, so loading and interpreting are
    // separate nodes, as they are for the point cloud chunks and the floor groups.
    struct CON_mPanoramaJson {
        QOB::JsonParser mPanoramaJson;

        explicit CON_mPanoramaJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mPanoramaJson");
                mPanoramaJson =
                    load_project_json (working.project (), working.mWorkingPath + Plain<char> (PANORAMA_JSON));
            });
        }
    };

    struct CON_mPanorama {
        // The same array goes to label_level and afterwards to split_floor, which reads the labels
        // together with it. Its order and length must not change between the two calls.
        QOB::Array<CON_mPanorama_mEach> mPanorama;

        explicit CON_mPanorama (QOB::SyntaxTree& tree) {
            const auto& panorama_json = tree.stack (QOB::ARGV<CON_mPanoramaJson> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &panorama_json, &working] () {
                QOB::console_info ("CON_mPanorama");
                // The reader gets no project folder to open files with. The records come from the
                // JSON already loaded, and the path tells which file that was.
                mPanorama = mesh::read_panoramas (working.mWorkingPath + Plain<char> (PANORAMA_JSON),
                                                  panorama_json.mPanoramaJson);
            });
        }
    };

    struct CON_mFinalPointCloudChunkJson {
        QOB::JsonParser mFinalPointCloudChunkJson;

        explicit CON_mFinalPointCloudChunkJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mFinalPointCloudChunkJson");
                mFinalPointCloudChunkJson =
                    load_project_json (working.project (), working.mWorkingPath + Plain<char> (FINAL_DATA_JSON));
            });
        }
    };

    struct CON_mFinalPointCloudChunk {
        QOB::Array<NDS_mFinalPointCloudChunk> mFinalPointCloudChunk;
        // Filled by the same call as the array above, through references. It is the length that
        // CON_mFinalPointCloud passes on when it reads the PLY file.
        int64 mFinalPointCloudChunkTotalLength = 0;

        explicit CON_mFinalPointCloudChunk (QOB::SyntaxTree& tree) {
            const auto& chunk_json = tree.stack (QOB::ARGV<CON_mFinalPointCloudChunkJson> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &chunk_json, &working] () {
                QOB::console_info ("CON_mFinalPointCloudChunk");
                mesh::read_final_point_cloud_chunks (working.mWorkingPath + Plain<char> (FINAL_DATA_JSON),
                                                     chunk_json.mFinalPointCloudChunkJson, mFinalPointCloudChunk,
                                                     mFinalPointCloudChunkTotalLength);
            });
        }
    };

    struct CON_mFinalPointCloud {
        QOB::Array<NDS_mFinalPointCloud> mFinalPointCloud;

        explicit CON_mFinalPointCloud (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& total_length =
                tree.stack (QOB::ARGV<CON_mFinalPointCloudChunk> ()).mFinalPointCloudChunkTotalLength;
            // total_length refers to the field inside the chunk node, so the lambda sees the
            // number that node has by then. A copy taken in the constructor could still be the
            // initial 0.
            tree.then ([this, &working, &total_length] () {
                QOB::console_info ("CON_mFinalPointCloud");
                // The points are read from the PLY file. The path of the JSON file goes along
                // because the expected length came from there.
                mFinalPointCloud = mesh::read_final_point_cloud (
                    working.project (), working.mWorkingPath + Plain<char> (FINAL_DATA_PLY), total_length,
                    working.mWorkingPath + Plain<char> (FINAL_DATA_JSON));
            });
        }
    };

    // Provides the conversion that build_point_cloud_tree takes beside the points. It depends on
    // no other node and on no project data.
    struct SUB_mToVector {
        mesh::TO_VECTOR mToVector;

        explicit SUB_mToVector (QOB::SyntaxTree& tree) {
            tree.mark_as_function ();
            tree.then ([this] () {
                QOB::console_info ("SUB_mToVector");
                mToVector = mesh::make_to_vector ();
            });
        }
    };

    struct CON_mFinalPointCloudKDTree {
        // Built from mFinalPointCloud and handed to the labelling together with that array. The
        // two must stay a pair: if the array were reordered or replaced after the tree is built,
        // the search would no longer fit the points.
        KD_Tree mFinalPointCloudKDTree;

        explicit CON_mFinalPointCloudKDTree (QOB::SyntaxTree& tree) {
            const auto& point_cloud = tree.stack (QOB::ARGV<CON_mFinalPointCloud> ());
            const auto& to_vector = tree.stack (QOB::ARGV<SUB_mToVector> ());
            tree.then ([this, &point_cloud, &to_vector] () {
                QOB::console_info ("CON_mFinalPointCloudKDTree");
                mFinalPointCloudKDTree =
                    mesh::build_point_cloud_tree (point_cloud.mFinalPointCloud, to_vector.mToVector);
            });
        }
    };

    // Optional: without the file there are no floors and nothing is written.
    struct CON_mFloorGroupFixJson {
        // Left default constructed when there is no file, and CON_mFloorGroupFix then makes its
        // list from that.
        QOB::JsonParser mFloorGroupFixJson;

        explicit CON_mFloorGroupFixJson (QOB::SyntaxTree& tree) {
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &working] () {
                QOB::console_info ("CON_mFloorGroupFixJson");
                const QOB::String<char> path = working.mWorkingPath + Plain<char> (FLOOR_GROUP_FIX_JSON);
                // The file is opened once, and the same opened result serves the test below and
                // the loading after it. Opening it twice would let a file that changes in between
                // give two different answers.
                const QOB::Resolution opened = working.project ().open_for_reading (path);
                // A missing file ends only this node, with a warning, and the run goes on. The
                // levels are still read and labelled; just the loop over the floor groups finds
                // nothing to write.
                if (ProjectFolder::holds_no_file (opened)) {
                    QOB::console_warn ("no floor_group_fix.json found");
                    return;
                }
                mFloorGroupFixJson = load_project_json (opened, path);
            });
        }
    };

    struct CON_mFloorGroupFix {
        QOB::ArrayList<NDS_mFloorGroupFix> mFloorGroupFix;

        explicit CON_mFloorGroupFix (QOB::SyntaxTree& tree) {
            const auto& floor_group_json = tree.stack (QOB::ARGV<CON_mFloorGroupFixJson> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            tree.then ([this, &floor_group_json, &working] () {
                QOB::console_info ("CON_mFloorGroupFix");
                mFloorGroupFix = mesh::read_floor_groups (working.mWorkingPath + Plain<char> (FLOOR_GROUP_FIX_JSON),
                                                          floor_group_json.mFloorGroupFixJson);
            });
        }
    };

    // Level by level: label every face on a pool, then write each floor's
    // share. A level's files are written only once all its faces are labelled.
    struct ACT_mSplitFloorMesh {
        // Joins the two branches of the graph: the meshes made by the library run, and the point
        // cloud, panoramas and floor groups of earlier stages. The lambda only reads them; what it
        // produces goes to files and not to a member, so no other node can depend on its result.
        explicit ACT_mSplitFloorMesh (QOB::SyntaxTree& tree) {
            const auto& setting = tree.stack (QOB::ARGV<CON_mSetting> ());
            const auto& working = tree.stack (QOB::ARGV<VAR_mWorkingPath> ());
            const auto& mesh_reader = tree.stack (QOB::ARGV<CON_mMeshReader> ());
            const auto& panoramas = tree.stack (QOB::ARGV<CON_mPanorama> ());
            const auto& floor_groups = tree.stack (QOB::ARGV<CON_mFloorGroupFix> ());
            const auto& point_cloud = tree.stack (QOB::ARGV<CON_mFinalPointCloud> ());
            const auto& kd_tree = tree.stack (QOB::ARGV<CON_mFinalPointCloudKDTree> ());
            tree.then ([&setting, &working, &mesh_reader, &panoramas, &floor_groups, &point_cloud, &kd_tree] () {
                QOB::console_info ("ACT_mSplitFloorMesh");
                const QOB::TimePoint start = QOB::TimePoint::monotonic ();
                const std::vector<CON_mMeshReader_mEach>& levels = mesh_reader.mMeshReader;
                // The folders are made before the first level is labelled, so a folder that cannot
                // be made shows up before the long work and not after it. The call needs the
                // number of levels as well as the floor groups.
                mesh::build_floor_folders (working.project (), working.mMeshFolder, floor_groups.mFloorGroupFix,
                                           int64 (levels.size ()));
                for (std::size_t i = 0; i < levels.size (); i++) {
                    // Initialized by position, so the values have to follow the order of the
                    // fields in LabelInput. The tree and the array it was built from go in side by
                    // side, and the inner braces name the mesh file and point file that the data
                    // came from, with their project.
                    const mesh::LabelInput input = {levels[i],
                                                    kd_tree.mFinalPointCloudKDTree,
                                                    point_cloud.mFinalPointCloud,
                                                    panoramas.mPanorama,
                                                    setting.mPointCloudSearchCount,
                                                    {mesh::lod_mesh_path (working.mMeshFolder, int64 (i)),
                                                     working.mWorkingPath + Plain<char> (FINAL_DATA_PLY),
                                                     working.project ()}};
                    // Belongs to this level alone and is made anew on the next turn. split_floor
                    // must get it with the same levels[i], since the labels are those of that
                    // level's faces.
                    const std::vector<int64> labels = mesh::label_level (input, setting.mThreadConcurrency);
                    // All floor groups share the labels of the level, so no face is labelled again
                    // for each floor. With 2 levels and 3 groups the labelling runs 2 times and 6
                    // files are written, each path made from the group's mSubgroup and the level
                    // number.
                    for (const NDS_mFloorGroupFix& k : floor_groups.mFloorGroupFix)
                        mesh::write_partition_obj (
                            working.project (), mesh::partition_obj_path (working.mMeshFolder, k.mSubgroup, int64 (i)),
                            mesh::split_floor (levels[i], labels, panoramas.mPanorama, k.mSubgroup));
                }
                // The time covers the making of the folders, the labelling and the writing of all
                // levels. Reading the meshes is not in it, as CON_mMeshReader measures that by
                // itself.
                print_time_costs (start, QOB::TimePoint::monotonic ());
            });
        }
    };

    using ACTION_LIST = ActionList<ACT_mWorkingPath, ACT_mVOLMOMesh, ACT_mSplitFloorMesh>;
};

// Hands the step out as a Process, so the settings, nodes and action list above stay private to
// this source file.
QOB::StrongRef<Process> create_VOLMOMeshProcess () {
    return VOLMOMeshProcess::Private::Implement::create ();
}

} // namespace ZORV

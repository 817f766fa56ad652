#pragma once

// The reconstruction step's twenty nodes in their true shape (names,
// dependencies in declaration order, optional dependencies, iteration node,
// the first-stage actor of ACT_mVOLMOMain) with dummy actors that log their
// order, and the orders in which the step plays and releases them. Tests of
// the real step can hold its console lines and releases against these lists.

#include "graph_support.hpp"

#include <string>
#include <vector>

namespace functional_test::reconstruction {

struct VAR_mWorkingPath : Traced {
    std::string mWorkingPath;

    explicit VAR_mWorkingPath (SyntaxTree& tree) : Traced ("VAR_mWorkingPath") {
        tree.mark_as_iteration ();
        tree.then ([this, &tree] () {
            mWorkingPath = tree.later (ARGV<std::string> ());
            played ();
        });
    }
};

// A node whose dependencies are all required and whose actor only reads
// them; the struct names it.
template <class... DEPS>
struct Reader : Traced {
    Reader (SyntaxTree& tree, const char* name) : Traced (name) {
        tree.then ([this, deps = std::vector<const Traced*>{&tree.stack (ARGV<DEPS> ())...}] () {
            for (const Traced* i : deps)
                i->expect_played (mName);
            played ();
        });
    }
};

struct CON_mSplitDataJson : Reader<VAR_mWorkingPath> {
    explicit CON_mSplitDataJson (SyntaxTree& tree) : Reader (tree, "CON_mSplitDataJson") {}
};

struct CON_mEnableProcess : Reader<CON_mSplitDataJson> {
    explicit CON_mEnableProcess (SyntaxTree& tree) : Reader (tree, "CON_mEnableProcess") {}
};

struct CON_mSettingXml : Reader<VAR_mWorkingPath> {
    explicit CON_mSettingXml (SyntaxTree& tree) : Reader (tree, "CON_mSettingXml") {}
};

struct CON_mSetting : Reader<CON_mSettingXml> {
    explicit CON_mSetting (SyntaxTree& tree) : Reader (tree, "CON_mSetting") {}
};

struct CON_mVOLMOType : Reader<CON_mSplitDataJson> {
    explicit CON_mVOLMOType (SyntaxTree& tree) : Reader (tree, "CON_mVOLMOType") {}
};

struct CON_mHasVisionJson : Traced {
    bool mHasVisionJson = false;

    explicit CON_mHasVisionJson (SyntaxTree& tree) : Traced ("CON_mHasVisionJson") {
        const auto& working = tree.stack (ARGV<VAR_mWorkingPath> ());
        tree.then ([this, &working] () {
            working.expect_played (mName);
            played ();
            mHasVisionJson = graph_log ().mHasVisionJson;
        });
    }
};

struct CON_mVOLMOHandle : Reader<> {
    explicit CON_mVOLMOHandle (SyntaxTree& tree) : Reader (tree, "CON_mVOLMOHandle") {}
};

struct CON_mProject : Reader<VAR_mWorkingPath> {
    explicit CON_mProject (SyntaxTree& tree) : Reader (tree, "CON_mProject") {}
};

struct CON_mEnumUpdownFile : Reader<VAR_mWorkingPath> {
    explicit CON_mEnumUpdownFile (SyntaxTree& tree) : Reader (tree, "CON_mEnumUpdownFile") {}
};

struct CON_mEnumSFMARFile : Reader<VAR_mWorkingPath> {
    explicit CON_mEnumSFMARFile (SyntaxTree& tree) : Reader (tree, "CON_mEnumSFMARFile") {}
};

struct ACT_mWorkingPath : Reader<VAR_mWorkingPath> {
    explicit ACT_mWorkingPath (SyntaxTree& tree) : Reader (tree, "ACT_mWorkingPath") {}
};

struct ACT_mVOLMOMain_mClean : Reader<VAR_mWorkingPath> {
    explicit ACT_mVOLMOMain_mClean (SyntaxTree& tree) : Reader (tree, "ACT_mVOLMOMain_mClean") {}
};

struct ACT_mVOLMOMain_mEnable : Reader<VAR_mWorkingPath, CON_mVOLMOType, CON_mVOLMOHandle> {
    explicit ACT_mVOLMOMain_mEnable (SyntaxTree& tree) : Reader (tree, "ACT_mVOLMOMain_mEnable") {}
};

// Takes its two sub-actions, each played at once, unless the vision file
// says the library already ran.
struct ACT_mVOLMOMain : Traced {
    explicit ACT_mVOLMOMain (SyntaxTree& tree) : Traced ("ACT_mVOLMOMain") {
        tree.maybe (ARGV<ACT_mVOLMOMain_mClean> ());
        tree.maybe (ARGV<ACT_mVOLMOMain_mEnable> ());
        const auto& vision_json = tree.stack (ARGV<CON_mHasVisionJson> ());
        tree.once ([this, &vision_json, &tree] () {
            vision_json.expect_played (mName);
            played ();
            if (vision_json.mHasVisionJson)
                return;
            const auto& cleaning = tree.stack (ARGV<ACT_mVOLMOMain_mClean> ());
            tree.play ();
            // The cleaning is finished before the library part starts.
            cleaning.expect_played (mName);
            const auto& enabling = tree.stack (ARGV<ACT_mVOLMOMain_mEnable> ());
            tree.play ();
            enabling.expect_played (mName);
        });
    }
};

struct ACT_mResultsUpdownDire : Reader<VAR_mWorkingPath, CON_mEnumUpdownFile> {
    explicit ACT_mResultsUpdownDire (SyntaxTree& tree) : Reader (tree, "ACT_mResultsUpdownDire") {}
};

struct ACT_mUploadPart3Json : Reader<> {
    explicit ACT_mUploadPart3Json (SyntaxTree& tree) : Reader (tree, "ACT_mUploadPart3Json") {}
};

struct ACT_mResultsSFMARDire : Reader<VAR_mWorkingPath, CON_mEnumSFMARFile> {
    explicit ACT_mResultsSFMARDire (SyntaxTree& tree) : Reader (tree, "ACT_mResultsSFMARDire") {}
};

struct ACT_mUploadPart9Json : Reader<> {
    explicit ACT_mUploadPart9Json (SyntaxTree& tree) : Reader (tree, "ACT_mUploadPart9Json") {}
};

struct ACT_mProjectJson : Reader<VAR_mWorkingPath, CON_mSetting, CON_mProject> {
    explicit ACT_mProjectJson (SyntaxTree& tree) : Reader (tree, "ACT_mProjectJson") {}
};

// What initialize does with the graph. The path must outlive the play.
inline void initialize_graph (SyntaxTree& tree, const std::string& working_path) {
    tree.stack (ARGV<CON_mEnableProcess> ());
    tree.redo (ARGV<VAR_mWorkingPath> (), working_path);
    tree.play ();
}

// What run does with the graph of an enabled step.
inline void run_graph (SyntaxTree& tree) {
    tree.stack (ARGV<ACT_mWorkingPath> ());
    tree.stack (ARGV<ACT_mVOLMOMain> ());
    tree.stack (ARGV<ACT_mResultsUpdownDire> ());
    tree.stack (ARGV<ACT_mUploadPart3Json> ());
    tree.stack (ARGV<ACT_mResultsSFMARDire> ());
    tree.stack (ARGV<ACT_mUploadPart9Json> ());
    tree.stack (ARGV<ACT_mProjectJson> ());
    tree.clean ();
    tree.play ();
}

using Names = std::vector<std::string>;

inline const Names INITIALIZE_ACTORS = {"VAR_mWorkingPath", "CON_mSplitDataJson", "CON_mEnableProcess"};

// Actors of run when "caches/vision.json" is absent.
inline const Names RUN_ACTORS = {"ACT_mWorkingPath",       "CON_mHasVisionJson",  "ACT_mVOLMOMain",
                                 "ACT_mVOLMOMain_mClean",  "CON_mVOLMOType",      "CON_mVOLMOHandle",
                                 "ACT_mVOLMOMain_mEnable", "CON_mEnumUpdownFile", "ACT_mResultsUpdownDire",
                                 "ACT_mUploadPart3Json",   "CON_mEnumSFMARFile",  "ACT_mResultsSFMARDire",
                                 "ACT_mUploadPart9Json",   "CON_mSettingXml",     "CON_mProject",
                                 "CON_mSetting",           "ACT_mProjectJson"};

// Actors of run when it is present: the library part is skipped.
inline const Names RUN_ACTORS_ALREADY_DONE = {"ACT_mWorkingPath",    "CON_mHasVisionJson",     "ACT_mVOLMOMain",
                                              "CON_mEnumUpdownFile", "ACT_mResultsUpdownDire", "ACT_mUploadPart3Json",
                                              "CON_mEnumSFMARFile",  "ACT_mResultsSFMARDire",  "ACT_mUploadPart9Json",
                                              "CON_mSettingXml",     "CON_mProject",           "CON_mSetting",
                                              "ACT_mProjectJson"};

// Structs released while run plays, in order.
inline const Names RUN_RELEASES = {"CON_mSplitDataJson",  "CON_mVOLMOType",        "CON_mVOLMOHandle",
                                   "CON_mHasVisionJson",  "ACT_mVOLMOMain_mClean", "ACT_mVOLMOMain_mEnable",
                                   "CON_mEnumUpdownFile", "CON_mEnumSFMARFile",    "CON_mSettingXml",
                                   "VAR_mWorkingPath",    "CON_mSetting",          "CON_mProject"};

// The sub-actions are let go untaken; what only they needed stays.
inline const Names RUN_RELEASES_ALREADY_DONE = {
    "ACT_mVOLMOMain_mClean", "ACT_mVOLMOMain_mEnable", "CON_mHasVisionJson", "CON_mEnumUpdownFile",
    "CON_mEnumSFMARFile",    "CON_mSettingXml",        "CON_mSetting",       "CON_mProject"};

// What the tree still holds at its end, destroyed newest first.
inline const Names TREE_END = {"ACT_mProjectJson",     "ACT_mUploadPart9Json",   "ACT_mResultsSFMARDire",
                               "ACT_mUploadPart3Json", "ACT_mResultsUpdownDire", "ACT_mVOLMOMain",
                               "ACT_mWorkingPath",     "CON_mEnableProcess"};

inline const Names TREE_END_ALREADY_DONE = {"ACT_mProjectJson",     "ACT_mUploadPart9Json",   "ACT_mResultsSFMARDire",
                                            "ACT_mUploadPart3Json", "ACT_mResultsUpdownDire", "CON_mVOLMOHandle",
                                            "CON_mVOLMOType",       "ACT_mVOLMOMain",         "ACT_mWorkingPath",
                                            "VAR_mWorkingPath",     "CON_mSplitDataJson",     "CON_mEnableProcess"};

} // namespace functional_test::reconstruction

// Stand-in of the reconstruction library. run_volmo_main (3, {"", type,
// folder}) records its arguments in caches/volmo_args.txt, prints through
// std::cout, std::cerr and printf, and then, by run type:
//   "mesh"       the mesh run, steered by the environment, read on every call:
//                VOLMO_STANDIN_RESULT (an integer, default 0) is returned, and
//                a result other than 0 writes nothing more; VOLMO_STANDIN_MESH
//                "fixture" (the default) writes the inputs of the mesh step
//                (mesh_fixture.hpp), "none" writes nothing more;
//   "fail"       returns 3 and writes nothing more;
//   "no-output"  returns 0 and writes nothing more;
//   any other    writes the results and their manifests ("caches/updown",
//                "caches/ar", "caches/upload.part3.json", ".part9.json"),
//                marks the reconstruction done in "caches/vision.json" and
//                returns 0.

#include "mesh_fixture.hpp"
#include "volmo_abi.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct ResultFile {
    std::string mFolder;
    std::string mName;
    std::string mContent;
};

const std::vector<ResultFile> UPDOWN_RESULTS = {
    {"updown", "top_view.jpg", "top view of every floor\n"},
    {"updown", "top_view.json", "{\"floors\":1}"},
};

const std::vector<ResultFile> AR_RESULTS = {
    {"ar", "ar_map.bin", "map of the scanned space\n"},
    {"ar", "ar_anchor.json", "{\"anchors\":[]}"},
};

bool write_text (const fs::path& path, const std::string& text) {
    std::error_code error;
    fs::create_directories (path.parent_path (), error);
    std::ofstream file (path, std::ios::binary);
    file << text;
    return bool (file);
}

// The manifest layout of the pipeline: CR LF, one tab per level, the comma
// at the start of the next item, the slash of "file" escaped.
std::string manifest_text (const std::vector<ResultFile>& files, const int& clazz) {
    std::string ret = "{\r\n\t\"upload\":[";
    for (std::size_t i = 0; i < files.size (); i++) {
        ret += i == 0 ? "\r\n\t\t{" : "\r\n,\t\t{";
        ret += "\r\n\t\t\t\"file\":\"" + files[i].mFolder + "\\/" + files[i].mName + "\"";
        ret += "\r\n,\t\t\t\"clazz\":" + std::to_string (clazz);
        ret += "\r\n\t\t}";
    }
    ret += "\r\n\t]\r\n}";
    return ret;
}

bool write_results (const fs::path& caches, const std::vector<ResultFile>& files, const std::string& manifest,
                    const int& clazz) {
    bool ret = true;
    for (const ResultFile& i : files)
        ret = write_text (caches / i.mFolder / i.mName, i.mContent) && ret;
    return write_text (caches / manifest, manifest_text (files, clazz)) && ret;
}

// The variable's text, or def when it is not set.
std::string environment_text (const char* name, const std::string& def) {
    const char* const value = std::getenv (name);
    return value == nullptr ? def : std::string (value);
}

int mesh_main (const fs::path& folder) {
    const std::string result_text = environment_text ("VOLMO_STANDIN_RESULT", "0");
    int result = 0;
    const auto parsed = std::from_chars (result_text.data (), result_text.data () + result_text.size (), result);
    if (result_text.empty () || parsed.ec != std::errc () || parsed.ptr != result_text.data () + result_text.size ()) {
        std::cerr << "volmo: VOLMO_STANDIN_RESULT is no integer: " << result_text << std::endl;
        return 2;
    }
    const std::string mesh_mode = environment_text ("VOLMO_STANDIN_MESH", "fixture");
    if (mesh_mode != "fixture" && mesh_mode != "none") {
        std::cerr << "volmo: VOLMO_STANDIN_MESH is neither fixture nor none: " << mesh_mode << std::endl;
        return 2;
    }
    if (result != 0) {
        std::cerr << "volmo: mesh run returns " << result << " as asked" << std::endl;
        return result;
    }
    if (mesh_mode == "none")
        return 0;
    if (!volmo_standin::write_mesh_fixture (folder)) {
        std::cerr << "volmo: mesh inputs not written" << std::endl;
        return 4;
    }
    std::cout << "volmo: mesh inputs written" << std::endl;
    return 0;
}

int volmo_main (int argc, char** argv) {
    if (argc != 3 || argv == nullptr) {
        std::cerr << "volmo: expected 3 arguments, got " << argc << std::endl;
        return 2;
    }
    const std::string run_type = argv[1];
    const fs::path folder = argv[2];
    const fs::path caches = folder / "caches";
    std::string arguments = std::to_string (argc) + "\n";
    for (int i = 0; i < argc; i++)
        arguments += std::string (argv[i]) + "\n";
    write_text (caches / "volmo_args.txt", arguments);
    std::cout << "volmo: run type " << run_type << std::endl;
    std::cerr << "volmo: working folder " << folder.string () << std::endl;
    std::printf ("volmo: printf goes past the capture\n");
    std::fflush (stdout);
    if (run_type == "mesh")
        return mesh_main (folder);
    if (run_type == "fail") {
        std::cerr << "volmo: failing as asked" << std::endl;
        return 3;
    }
    if (run_type == "no-output")
        return 0;
    bool written = write_results (caches, UPDOWN_RESULTS, "upload.part3.json", 3);
    written = write_results (caches, AR_RESULTS, "upload.part9.json", 9) && written;
    written = write_text (caches / "vision.json", "{\"reconstruction\":\"done\"}") && written;
    if (!written) {
        std::cerr << "volmo: results not written" << std::endl;
        return 4;
    }
    std::cout << "volmo: reconstruction done" << std::endl;
    return 0;
}

} // namespace

#ifndef VOLMO_WITHOUT_ENTRY
extern "C" __attribute__ ((visibility ("default"))) int run_volmo_main (int argc, char** argv) {
    return volmo_main (argc, argv);
}
#else
// Same library, but the entry point is missing.
extern "C" __attribute__ ((visibility ("default"))) int run_volmo_other (int argc, char** argv) {
    return volmo_main (argc, argv);
}
#endif

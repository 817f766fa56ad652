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
    std::error_code r1x;
    fs::create_directories (path.parent_path (), r1x);
    std::ofstream r2x (path, std::ios::binary);
    r2x << text;
    return bool (r2x);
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
    const char* const r1x = std::getenv (name);
    return r1x == nullptr ? def : std::string (r1x);
}

int mesh_main (const fs::path& folder) {
    const std::string r1x = environment_text ("VOLMO_STANDIN_RESULT", "0");
    int r2x = 0;
    const auto r3x = std::from_chars (r1x.data (), r1x.data () + r1x.size (), r2x);
    if (r1x.empty () || r3x.ec != std::errc () || r3x.ptr != r1x.data () + r1x.size ()) {
        std::cerr << "volmo: VOLMO_STANDIN_RESULT is no integer: " << r1x << std::endl;
        return 2;
    }
    const std::string r4x = environment_text ("VOLMO_STANDIN_MESH", "fixture");
    if (r4x != "fixture" && r4x != "none") {
        std::cerr << "volmo: VOLMO_STANDIN_MESH is neither fixture nor none: " << r4x << std::endl;
        return 2;
    }
    if (r2x != 0) {
        std::cerr << "volmo: mesh run returns " << r2x << " as asked" << std::endl;
        return r2x;
    }
    if (r4x == "none")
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
    const std::string r1x = argv[1];
    const fs::path r2x = argv[2];
    const fs::path r3x = r2x / "caches";
    std::string r4x = std::to_string (argc) + "\n";
    for (int i = 0; i < argc; i++)
        r4x += std::string (argv[i]) + "\n";
    write_text (r3x / "volmo_args.txt", r4x);
    std::cout << "volmo: run type " << r1x << std::endl;
    std::cerr << "volmo: working folder " << r2x.string () << std::endl;
    std::printf ("volmo: printf goes past the capture\n");
    std::fflush (stdout);
    if (r1x == "mesh")
        return mesh_main (r2x);
    if (r1x == "fail") {
        std::cerr << "volmo: failing as asked" << std::endl;
        return 3;
    }
    if (r1x == "no-output")
        return 0;
    bool r5x = write_results (r3x, UPDOWN_RESULTS, "upload.part3.json", 3);
    r5x = write_results (r3x, AR_RESULTS, "upload.part9.json", 9) && r5x;
    r5x = write_text (r3x / "vision.json", "{\"reconstruction\":\"done\"}") && r5x;
    if (!r5x) {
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

// bench-links: ZORV_Common
// What keeping a step inside its project folder costs, beside the work it
// guards: the folder, input and output checks that a step makes per item,
// a whole-file save and load of 1 KiB through the project and straight to a
// path, and the filing of results into results/, all in the project folder
// that a run opened. The project lies three folders deep in a temporary
// folder, as a real one does below its scan folder.

#include "containment/ProjectFolder.hpp"
#include "filing/ResultLinks.hpp"
#include "frame/ByteView.hpp"

#include "qob_filesystem.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

QOB::String<char> text (const std::string& value) {
    return QOB::String<char> (value.c_str ());
}

// A project folder with caches/images/ holding a few files and an empty
// results/images/; removed when the benchmark ends.
class BenchProject {
public:
    BenchProject () {
        mRoot = fs::temp_directory_path () / ("bench-checks-" + std::to_string (::getpid ()));
        mProject = mRoot / "scans" / "site" / "project";
        fs::create_directories (mProject / "caches/images");
        fs::create_directories (mProject / "results/images");
        for (int i = 0; i < 64; i++)
            std::ofstream (mProject / "caches/images" / name (i)) << "image " << i;
    }

    BenchProject (const BenchProject&) = delete;
    BenchProject& operator= (const BenchProject&) = delete;

    ~BenchProject () {
        std::error_code ignored;
        fs::remove_all (mRoot, ignored);
    }

    static std::string name (const int& index) { return "pano_" + std::to_string (index) + ".jpg"; }

    std::string working_path () const { return mProject.string () + "/"; }

private:
    fs::path mRoot;
    fs::path mProject;
};

const BenchProject& project () {
    static const BenchProject ret;
    return ret;
}

// The folder of a run, opened once as the frame opens it.
const ZORV::ProjectFolder& run_folder () {
    static const ZORV::ProjectFolder ret (text (project ().working_path ()));
    return ret;
}

void BM_CheckFolder (benchmark::State& state) {
    const QOB::String<char> folder = text (project ().working_path () + "caches/images/");
    for (auto _ : state)
        run_folder ().check_folder (folder);
}

void BM_CheckInput (benchmark::State& state) {
    const QOB::String<char> input = text (project ().working_path () + "caches/images/pano_1.jpg");
    for (auto _ : state)
        run_folder ().check_input (input);
}

void BM_CheckOutput (benchmark::State& state) {
    const QOB::String<char> output = text (project ().working_path () + "caches/images/pano_2.jpg");
    for (auto _ : state)
        run_folder ().check_output (output);
}

const QOB::Buffer<QOB::uint8>& kibibyte () {
    static const QOB::Buffer<QOB::uint8> ret = [] () {
        QOB::Buffer<QOB::uint8> bytes = QOB::Buffer<QOB::uint8> (1024);
        for (QOB::int64 i = 0; i < bytes.size (); i++)
            bytes.get (i) = QOB::uint8 ('a' + i % 26);
        return bytes;
    }();
    return ret;
}

// A save in the project, resolved beneath it.
void BM_SaveInProject (benchmark::State& state) {
    const QOB::String<char> file = text (project ().working_path () + "caches/saved.json");
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> bytes = ZORV::byte_view (kibibyte ());
    for (auto _ : state)
        run_folder ().save (file, bytes);
}

// The same save straight to its path: what the save itself costs.
void BM_SaveAtPath (benchmark::State& state) {
    const QOB::String<char> file = text (project ().working_path () + "caches/saved.json");
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> bytes = ZORV::byte_view (kibibyte ());
    for (auto _ : state)
        QOB::FileSystemProc::save_file (file, bytes);
}

// A load of the saved file, one open beneath the project.
void BM_LoadInProject (benchmark::State& state) {
    const QOB::String<char> file = text (project ().working_path () + "caches/saved.json");
    run_folder ().save (file, ZORV::byte_view (kibibyte ()));
    for (auto _ : state)
        benchmark::DoNotOptimize (run_folder ().load (file));
}

// The same load straight from its path.
void BM_LoadAtPath (benchmark::State& state) {
    const QOB::String<char> file = text (project ().working_path () + "caches/saved.json");
    run_folder ().save (file, ZORV::byte_view (kibibyte ()));
    for (auto _ : state)
        benchmark::DoNotOptimize (QOB::FileSystemProc::load_file (file));
}

// 64 results filed into results/images/, each over the link an earlier
// filing left.
void BM_FileResults (benchmark::State& state) {
    QOB::ArrayList<QOB::String<char>> names;
    for (int i = 0; i < 64; i++)
        names.add (text (BenchProject::name (i)));
    const QOB::String<char> manifest = text (project ().working_path () + "caches/upload.json");
    for (auto _ : state)
        ZORV::link_result_files (run_folder (), "caches/images/", "results/images/", names, manifest);
    state.SetItemsProcessed (state.iterations () * 64);
}

// Opening the project folder, as the frame does once per run.
void BM_OpenProjectFolder (benchmark::State& state) {
    const QOB::String<char> working = text (project ().working_path ());
    for (auto _ : state)
        const ZORV::ProjectFolder folder (working);
}

} // namespace

BENCHMARK (BM_CheckFolder);
BENCHMARK (BM_CheckInput);
BENCHMARK (BM_CheckOutput);
BENCHMARK (BM_SaveInProject)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SaveAtPath)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LoadInProject)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_LoadAtPath)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FileResults)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_OpenProjectFolder);
BENCHMARK_MAIN ();

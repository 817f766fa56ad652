// bench-links: ZORV_Common
// What keeping a step inside its project folder costs, beside the work it
// guards: the folder, input and output checks that a step makes per item,
// a whole-file save of 1 KiB through the project and straight to a path,
// and the filing of results into results/. The project lies three folders
// deep in a temporary folder, as a real one does below its scan folder.

#include "containment/ContainedRun.hpp"
#include "containment/Containment.hpp"
#include "filing/ResultLinks.hpp"
#include "frame/ByteView.hpp"

#include "qob_filesystem.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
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
        std::error_code r1x;
        fs::remove_all (mRoot, r1x);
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

// Argument 1: inside a run, which opened the project folder once; 0: each
// operation opens it for itself.
std::unique_ptr<ZORV::ContainedRun> run_if (const benchmark::State& state) {
    if (state.range (0) == 0)
        return nullptr;
    return std::make_unique<ZORV::ContainedRun> (text (project ().working_path ()));
}

void BM_CheckFolder (benchmark::State& state) {
    const auto r0x = run_if (state);
    const QOB::String<char> r1x = text (project ().working_path ());
    const QOB::String<char> r2x = r1x + QOB::Plain<char> ("caches/images/");
    for (auto _ : state)
        ZORV::Containment::check_folder (r1x, r2x);
}

void BM_CheckInput (benchmark::State& state) {
    const auto r0x = run_if (state);
    const QOB::String<char> r1x = text (project ().working_path ());
    const QOB::String<char> r2x = r1x + QOB::Plain<char> ("caches/images/pano_1.jpg");
    for (auto _ : state)
        ZORV::Containment::check_input (r1x, r2x);
}

void BM_CheckOutput (benchmark::State& state) {
    const auto r0x = run_if (state);
    const QOB::String<char> r1x = text (project ().working_path ());
    const QOB::String<char> r2x = r1x + QOB::Plain<char> ("caches/images/pano_2.jpg");
    for (auto _ : state)
        ZORV::Containment::check_output (r1x, r2x);
}

const QOB::Buffer<QOB::uint8>& kibibyte () {
    static const QOB::Buffer<QOB::uint8> ret = [] () {
        QOB::Buffer<QOB::uint8> r1x = QOB::Buffer<QOB::uint8> (1024);
        for (QOB::int64 i = 0; i < r1x.size (); i++)
            r1x.get (i) = QOB::uint8 ('a' + i % 26);
        return r1x;
    }();
    return ret;
}

// A save in the project, with the check of its folder.
void BM_SaveInProject (benchmark::State& state) {
    const auto r0x = run_if (state);
    const QOB::String<char> r1x = text (project ().working_path ());
    const QOB::String<char> r2x = r1x + QOB::Plain<char> ("caches/saved.json");
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> r3x = ZORV::byte_view (kibibyte ());
    for (auto _ : state)
        ZORV::Containment::save_file (r1x, r2x, r3x);
}

// The same save straight to its path: what the save itself costs.
void BM_SaveAtPath (benchmark::State& state) {
    const QOB::String<char> r1x = text (project ().working_path () + "caches/saved.json");
    const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> r3x = ZORV::byte_view (kibibyte ());
    for (auto _ : state)
        QOB::FileSystemProc::save_file (r1x, r3x);
}

// 64 results filed into results/images/, each over the link an earlier
// filing left.
void BM_FileResults (benchmark::State& state) {
    const auto r0x = run_if (state);
    const QOB::String<char> r1x = text (project ().working_path ());
    QOB::ArrayList<QOB::String<char>> r2x;
    for (int i = 0; i < 64; i++)
        r2x.add (text (BenchProject::name (i)));
    const QOB::String<char> r3x = r1x + QOB::Plain<char> ("caches/upload.json");
    for (auto _ : state)
        ZORV::link_result_files (r1x, "caches/images/", "results/images/", r2x, r3x);
    state.SetItemsProcessed (state.iterations () * 64);
}

} // namespace

BENCHMARK (BM_CheckFolder)->Arg (0)->Arg (1);
BENCHMARK (BM_CheckInput)->Arg (0)->Arg (1);
BENCHMARK (BM_CheckOutput)->Arg (0)->Arg (1);
BENCHMARK (BM_SaveInProject)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_SaveAtPath)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_FileResults)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK_MAIN ();

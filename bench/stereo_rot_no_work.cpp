// A run of the stereo-rotation stitching step with nothing to stitch, with
// the default writer buffers (256 MiB each): wall time and peak resident
// memory of the whole zorv-run process, against the same step disabled (the
// cost of starting the host and loading the module) and against a child
// process that writes the same three files with fwrite. The writer buffers
// are zero-filled lazily, so only the pages a file's text touches count.

#include "step_child.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace step_bench;

const char* const STEP = "StereoRotStitchMainProcess";

// The files a run with nothing to do writes.
const char* const WRITTEN[] = {"caches/images.json", "caches/upload.part6.json", "project.json"};

// Two panoramas and a video whose outputs are all there.
void make_project (const fs::path& project, const bool& enabled) {
    write_text (project / "caches/split_data.json", enabled ? "{\"StereoRotStitchMainProcess\":{}}" : "{}");
    std::string r1x;
    for (const char* i : {"pano_01", "pano_02"}) {
        r1x += std::string (r1x.empty () ? "" : ",") + "{\"name\":\"" + i + "\",\"raw1\":\"raw/" + i +
               "_a.dng\",\"raw2\":\"raw/" + i + "_b.dng\",\"dst1\":\"caches/images/" + i +
               ".jpg\",\"config\":\"config/rig.json\",\"resolution\":1,\"is_main\":true}";
        write_text (project / "caches/images" / (std::string (i) + ".jpg"), "stitched");
    }
    write_text (project / "caches/stitch_data.json",
                "{\"stitch_main_param\":\"normal\",\"image_file\":[" + r1x +
                    "],\"video_file\":[{\"name\":\"pano_02\",\"dst1\":\"caches/videos/pano_02.mp4\","
                    "\"dst4\":\"caches/videos/pano_02.flv\",\"con\":\"config/rig.json\"}]}");
    write_text (project / "caches/videos/pano_02.mp4", "video");
    write_text (project / "caches/videos/pano_02.flv", "video");
    write_text (project / "project.json",
                "{\"protocol\":\"scan-project\",\"version\":\"2.1\",\"uuid\":\"4f1c2a9e\",\"sceneNum\":\"12\","
                "\"create_time\":1767225600,\"state\":{\"expect_time\":1800,\"expect_time_s\":\"30 min\"}}");
}

void report (benchmark::State& state, const ChildRun& run, long& peak) {
    if (run.mExitCode != 0)
        state.SkipWithError ("the child failed");
    state.SetIterationTime (run.mSeconds);
    peak = std::max (peak, run.mPeakKib);
}

void step_runs (benchmark::State& state, const bool& enabled) {
    const TempFolder r1x;
    make_project (r1x.path () / "scan", enabled);
    fs::create_directories (r1x.path () / "current");
    long r2x = 0;
    for (auto _ : state)
        report (state, run_step (STEP, r1x.path () / "scan", r1x.path () / "current"), r2x);
    state.counters["peak_rss_MiB"] = double (r2x) / 1024;
}

void BM_NoWorkRun (benchmark::State& state) {
    step_runs (state, true);
}
BENCHMARK (BM_NoWorkRun)->UseManualTime ()->Unit (benchmark::kMillisecond);

void BM_DisabledRun (benchmark::State& state) {
    step_runs (state, false);
}
BENCHMARK (BM_DisabledRun)->UseManualTime ()->Unit (benchmark::kMillisecond);

// The bytes of the three files as a run leaves them, written by a child
// process with fwrite.
void BM_FwriteSameFiles (benchmark::State& state) {
    const TempFolder r1x;
    make_project (r1x.path () / "scan", true);
    fs::create_directories (r1x.path () / "current");
    if (run_step (STEP, r1x.path () / "scan", r1x.path () / "current").mExitCode != 0)
        state.SkipWithError ("the step failed");
    std::vector<std::string> r2x;
    for (const char* i : WRITTEN)
        r2x.push_back (read_text (r1x.path () / "scan" / i));
    fs::create_directories (r1x.path () / "copy/caches");
    long r3x = 0;
    for (auto _ : state) {
        const ChildRun r4x = run_in_child ([&] () {
            for (std::size_t i = 0; i < r2x.size (); i++) {
                std::FILE* const r5x = std::fopen ((r1x.path () / "copy" / WRITTEN[i]).c_str (), "wb");
                std::fwrite (r2x[i].data (), 1, r2x[i].size (), r5x);
                std::fclose (r5x);
            }
        });
        report (state, r4x, r3x);
    }
    state.counters["peak_rss_MiB"] = double (r3x) / 1024;
}
BENCHMARK (BM_FwriteSameFiles)->UseManualTime ()->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();

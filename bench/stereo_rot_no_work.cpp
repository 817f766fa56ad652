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
    std::string image_records;
    for (const char* i : {"pano_01", "pano_02"}) {
        image_records += std::string (image_records.empty () ? "" : ",") + "{\"name\":\"" + i + "\",\"raw1\":\"raw/" +
                         i + "_a.dng\",\"raw2\":\"raw/" + i + "_b.dng\",\"dst1\":\"caches/images/" + i +
                         ".jpg\",\"config\":\"config/rig.json\",\"resolution\":1,\"is_main\":true}";
        write_text (project / "caches/images" / (std::string (i) + ".jpg"), "stitched");
    }
    write_text (project / "caches/stitch_data.json",
                "{\"stitch_main_param\":\"normal\",\"image_file\":[" + image_records +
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
    const TempFolder temp;
    make_project (temp.path () / "scan", enabled);
    fs::create_directories (temp.path () / "current");
    long peak = 0;
    for (auto _ : state)
        report (state, run_step (STEP, temp.path () / "scan", temp.path () / "current"), peak);
    state.counters["peak_rss_MiB"] = double (peak) / 1024;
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
    const TempFolder temp;
    make_project (temp.path () / "scan", true);
    fs::create_directories (temp.path () / "current");
    if (run_step (STEP, temp.path () / "scan", temp.path () / "current").mExitCode != 0)
        state.SkipWithError ("the step failed");
    std::vector<std::string> contents;
    for (const char* i : WRITTEN)
        contents.push_back (read_text (temp.path () / "scan" / i));
    fs::create_directories (temp.path () / "copy/caches");
    long peak = 0;
    for (auto _ : state) {
        const ChildRun run = run_in_child ([&] () {
            for (std::size_t i = 0; i < contents.size (); i++) {
                std::FILE* const file = std::fopen ((temp.path () / "copy" / WRITTEN[i]).c_str (), "wb");
                std::fwrite (contents[i].data (), 1, contents[i].size (), file);
                std::fclose (file);
            }
        });
        report (state, run, peak);
    }
    state.counters["peak_rss_MiB"] = double (peak) / 1024;
}
BENCHMARK (BM_FwriteSameFiles)->UseManualTime ()->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();

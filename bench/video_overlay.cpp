// bench-links: ZORV_Common
//
// The video region overlay step's two costs. First the region copy out of a
// decoded panorama, a quarter-width region and a 90 %-width region across
// the seam, against OpenCV copying the same region (copyTo of the region,
// hconcat of the two sides at the seam); the panorama's decode and the
// region's JPEG encode at quality 100 are measured beside it, for scale.
// Then the shipped overlay-ffmpeg script on a 10 s 640 x 360 clip, against
// one ffmpeg command with the same graph and encoder settings that writes
// only the mp4: the script's stream copy into the flv should cost little
// beside that one encode.

#include "ImageProc.hpp"
#include "exit_removed_folder.hpp"
#include "video_roi/VideoROIRegion.hpp"

#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <filesystem>
#include <random>
#include <string>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

using QOB::int64;
using IMAGE = QOB::Image<QOB::Array<QOB::uint8, QOB::ARGC<3>>>;

// A folder for the benchmark's files, removed at exit.
const fs::path& work_folder () {
    static const fs::path ret = bench_folder::exit_removed_folder ("zorv-bench-overlay");
    return ret;
}

QOB::String<char> text (const fs::path& path) {
    return QOB::String<char> (path.c_str ());
}

// A panorama JPEG of width x height with detail everywhere, so that it
// decodes and encodes like a photograph rather than a flat picture.
fs::path panorama_file (const int& width) {
    const fs::path ret = work_folder () / ("pano_" + std::to_string (width) + ".jpg");
    if (fs::exists (ret))
        return ret;
    cv::Mat noise (width / 2, width, CV_8UC3);
    cv::randu (noise, cv::Scalar::all (0), cv::Scalar::all (255));
    cv::Mat picture (width / 2, width, CV_8UC3);
    for (int y = 0; y < picture.rows; y++) {
        for (int x = 0; x < picture.cols; x++)
            picture.at<cv::Vec3b> (y, x) =
                cv::Vec3b (uchar (x * 255 / width), uchar (y * 510 / width), uchar ((x + y) % 256));
    }
    cv::addWeighted (noise, 0.25, picture, 0.75, 0.0, picture);
    cv::imwrite (ret.string (), picture, {cv::IMWRITE_JPEG_QUALITY, 90});
    return ret;
}

// The step's rectangles: a quarter of the width, or 90 % of it starting at
// 55 %, so that it crosses the seam; half the height, from a quarter down.
ZORV::VideoROIRect region_of (const int64& width, const bool& seam) {
    ZORV::VideoROIRect ret;
    ret.mXOffSet = seam ? width * 55 / 100 : width / 8;
    ret.mYOffSet = width / 8;
    ret.mWidth = {seam ? width * 9 / 10 : width / 4, width / 4};
    return ret;
}

void count_pixels (benchmark::State& state, const ZORV::VideoROIRect& rect) {
    state.counters["MPix/s"] = benchmark::Counter (double (rect.mWidth[0] * rect.mWidth[1]) * 1e-6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RegionCopy (benchmark::State& state) {
    IMAGE panorama;
    panorama.load_data_file (text (panorama_file (int (state.range (0)))));
    const ZORV::VideoROIRect rect = region_of (state.range (0), state.range (1) != 0);
    for (auto _ : state) {
        IMAGE region;
        ZORV::copy_video_roi (panorama, rect, region);
        benchmark::DoNotOptimize (region.cx ());
    }
    count_pixels (state, rect);
}

void BM_OpenCVRegionCopy (benchmark::State& state) {
    const cv::Mat panorama = cv::imread (panorama_file (int (state.range (0))).string (), cv::IMREAD_COLOR);
    const ZORV::VideoROIRect rect = region_of (state.range (0), state.range (1) != 0);
    const int before_seam = int (std::min<int64> (rect.mWidth[0], panorama.cols - rect.mXOffSet));
    const int after_seam = int (rect.mWidth[0]) - before_seam;
    const cv::Rect right_part (int (rect.mXOffSet), int (rect.mYOffSet), before_seam, int (rect.mWidth[1]));
    const cv::Rect left_part (0, int (rect.mYOffSet), after_seam, int (rect.mWidth[1]));
    for (auto _ : state) {
        cv::Mat region;
        if (after_seam > 0)
            cv::hconcat (panorama (right_part), panorama (left_part), region);
        else
            panorama (right_part).copyTo (region);
        benchmark::DoNotOptimize (region.data);
    }
    count_pixels (state, rect);
}

// What the step does around the copy: decode the panorama, encode the region.
void BM_PanoramaDecode (benchmark::State& state) {
    const QOB::String<char> path = text (panorama_file (int (state.range (0))));
    for (auto _ : state) {
        IMAGE panorama;
        panorama.load_data_file (path);
        benchmark::DoNotOptimize (panorama.cx ());
    }
    state.counters["MPix/s"] = benchmark::Counter (double (state.range (0) * state.range (0) / 2) * 1e-6,
                                                   benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RegionEncodeQ100 (benchmark::State& state) {
    IMAGE panorama;
    panorama.load_data_file (text (panorama_file (int (state.range (0)))));
    const ZORV::VideoROIRect rect = region_of (state.range (0), state.range (1) != 0);
    IMAGE region;
    ZORV::copy_video_roi (panorama, rect, region);
    const QOB::String<char> path = text (work_folder () / "region.jpg");
    for (auto _ : state)
        ZORV::static_image_save (region, path, 100);
    count_pixels (state, rect);
}

BENCHMARK (BM_RegionCopy)->ArgsProduct ({{4096, 8192}, {0, 1}})->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenCVRegionCopy)->ArgsProduct ({{4096, 8192}, {0, 1}})->Unit (benchmark::kMillisecond);
BENCHMARK (BM_PanoramaDecode)->Arg (4096)->Arg (8192)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RegionEncodeQ100)->ArgsProduct ({{4096, 8192}, {0, 1}})->Unit (benchmark::kMillisecond);

// Runs the program found on PATH with the arguments; its exit code.
int run (const std::vector<std::string>& args) {
    std::vector<char*> arguments;
    for (const std::string& i : args)
        arguments.push_back (const_cast<char*> (i.c_str ()));
    arguments.push_back (nullptr);
    pid_t child = 0;
    if (::posix_spawnp (&child, arguments[0], nullptr, nullptr, arguments.data (), environ) != 0)
        return 127;
    int status = 0;
    if (::waitpid (child, &status, 0) != child)
        return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

// The script as the build writes it: build*/bin/ beside build*/bench/.
fs::path overlay_script () {
    return fs::canonical ("/proc/self/exe").parent_path ().parent_path () / "bin" / "overlay-ffmpeg";
}

// The 10 s clip with sound and a region image to lay on it; false when
// ffmpeg cannot make them.
bool overlay_inputs () {
    static const bool ret = [] () {
        const std::string clip = (work_folder () / "clip.webm").string ();
        const std::string region = (work_folder () / "region.png").string ();
        return run ({"ffmpeg",
                     "-nostdin",
                     "-loglevel",
                     "error",
                     "-y",
                     "-f",
                     "lavfi",
                     "-i",
                     "testsrc2=size=640x360:rate=30:duration=10",
                     "-f",
                     "lavfi",
                     "-i",
                     "sine=frequency=440:duration=10",
                     "-c:v",
                     "libvpx",
                     "-b:v",
                     "1M",
                     "-c:a",
                     "libopus",
                     "-shortest",
                     clip}) == 0 &&
               run ({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=512x256",
                     "-frames:v", "1", region}) == 0;
    }();
    return ret;
}

void BM_OverlayScript (benchmark::State& state) {
    if (!overlay_inputs () || !fs::exists (overlay_script ())) {
        state.SkipWithError ("ffmpeg or the built overlay-ffmpeg script is missing");
        return;
    }
    const fs::path out = work_folder () / "out";
    fs::create_directories (out);
    for (auto _ : state) {
        if (run ({overlay_script ().string (), "-s", (work_folder () / "clip.webm").string (), "-p",
                  (work_folder () / "region.png").string (), "-o", out.string (), "-n", "clip"}) != 0)
            state.SkipWithError ("overlay-ffmpeg failed");
    }
}

// The floor: the script's one encode, with its graph, and nothing else.
void BM_OverlayEncodeOnly (benchmark::State& state) {
    if (!overlay_inputs ()) {
        state.SkipWithError ("ffmpeg is missing");
        return;
    }
    const std::string graph =
        "[0:v]scale=trunc(iw/2)*2:trunc(ih/2)*2[base];"
        "[1:v][base]scale2ref=w='max(2,trunc(main_w/16)*2)':h='max(2,trunc(ow/a/2)*2)'[region][main];"
        "[main][region]overlay=x=W-w-16:y=16:eof_action=repeat,format=yuv420p[v]";
    for (auto _ : state) {
        if (run ({"ffmpeg",
                  "-nostdin",
                  "-hide_banner",
                  "-loglevel",
                  "error",
                  "-y",
                  "-i",
                  "file:" + (work_folder () / "clip.webm").string (),
                  "-i",
                  "file:" + (work_folder () / "region.png").string (),
                  "-filter_complex",
                  graph,
                  "-map",
                  "[v]",
                  "-map",
                  "0:a?",
                  "-c:v",
                  "libx264",
                  "-preset",
                  "veryfast",
                  "-crf",
                  "20",
                  "-c:a",
                  "aac",
                  "-movflags",
                  "+faststart",
                  "-f",
                  "mp4",
                  "file:" + (work_folder () / "floor.mp4").string ()}) != 0)
            state.SkipWithError ("ffmpeg failed");
    }
}

BENCHMARK (BM_OverlayScript)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_OverlayEncodeOnly)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime ();

} // namespace

BENCHMARK_MAIN ();

// bench-links: ZORV_Common
// The stereo-rotation stitching step on 10,000 plain panoramas whose outputs
// are all missing, with the stand-in library writing nothing
// ("outputs=none") and the stand-in conversion script: time per image of a
// whole zorv-run, against a floor done in process: the same file parsed
// with the module's parser, then per image one stat, the path texts the
// library gets, one call of the stand-in's stitch entry through a function
// pointer, and the two console lines the step prints per image.

#include "native/StereoRotStitchHandle.hpp"
#include "step_child.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"
#include "qob_serialization.hpp"

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <array>
#include <cstdio>

namespace {

using namespace step_bench;

// The number of records in the generated project and also the divisor of us_per_image in both
// benchmarks, so the two times stay comparable when it is changed.
constexpr int IMAGES = 10000;

// Pads the index with zeros to five digits, so index 7 gives "pano_00007". All names up to index
// 99999 are ten characters long and fit the 16-byte array with their terminator; snprintf would
// cut a longer text rather than overrun it.
std::string image_name (const int& index) {
    char name[16];
    std::snprintf (name, sizeof (name), "pano_%05d", index);
    return name;
}

// The project and the run's current directory, with the stand-in and its
// control file.
class TenThousandImages {
public:
    // Builds the whole input once, ahead of any timed work. Nothing is ever put at the dst1 paths,
    // so the outputs are missing at the start of every iteration and each one meets the same work.
    TenThousandImages () {
        write_text (project () / "caches/split_data.json", "{\"StereoRotStitchMainProcess\":{}}");
        std::string records = "{\"stitch_main_param\":\"normal\",\"image_file\":[";
        for (int i = 0; i < IMAGES; i++) {
            const std::string name = image_name (i);
            // The comma goes before every record but the first, which keeps the array valid JSON
            // without a trailing comma.
            records += std::string (i == 0 ? "" : ",") + "{\"name\":\"" + name + "\",\"raw1\":\"raw/" + name +
                       "_a.dng\",\"raw2\":\"raw/" + name + "_b.dng\",\"dst1\":\"caches/images/" + name +
                       ".jpg\",\"config\":\"config/rig.json\",\"hdr\":false,\"resolution\":1";
            // Three groups of six sources, keyed "src1_0" to "src3_5". For image 0 the first is
            // "extras/pano_00000/1_0.png", and the whole project names 180,000 source paths.
            for (int g = 1; g <= 3; g++) {
                for (int k = 0; k < 6; k++)
                    records += ",\"src" + std::to_string (g) + "_" + std::to_string (k) + "\":\"extras/" + name + "/" +
                               std::to_string (g) + "_" + std::to_string (k) + ".png\"";
            }
            records += "}";
        }
        write_text (project () / "caches/stitch_data.json", records + "],\"video_file\":[]}");
        // Only source 1_0 of the first image exists on disk; the other 179,999 paths are just
        // texts. The folder has to be made first because imwrite does not create it.
        fs::create_directories (project () / ("extras/" + image_name (0)));
        cv::imwrite ((project () / ("extras/" + image_name (0)) / "1_0.png").string (),
                     cv::Mat (48, 64, CV_8UC3, cv::Scalar (1, 2, 3)));
        fs::create_directories (current ());
        // Each run takes this folder as its current directory, and the floor opens the library by
        // its bare name after changing to it. copy_file throws if the target exists, which cannot
        // happen in a fresh temporary folder.
        fs::copy_file (bin_dir () / "libStereoRotCam.so", current () / "libStereoRotCam.so");
        write_text (current () / "StereoRotCam.control", "outputs=none\n");
    }

    fs::path project () const { return mRoot.path () / "scan"; }

    fs::path current () const { return mRoot.path () / "current"; }

    // The trailing slash matters: the floor makes each path by plain joining, as in working path +
    // "caches/stitch_data.json".
    std::string working_path () const { return project ().string () + "/"; }

private:
    // Deletes the project and the current directory when the fixture dies, so the fixture must
    // outlive every run that uses them.
    TempFolder mRoot;
};

void BM_StepRun (benchmark::State& state) {
    const TenThousandImages fixture;
    for (auto _ : state) {
        // The time covers fork to exit of the child, as wait_child measures it, and nothing else
        // in this loop.
        const ChildRun run = run_step ("StereoRotStitchMainProcess", fixture.project (), fixture.current ());
        // A child killed by a signal also lands here, since wait_child reports 128 plus the signal
        // number, for example 139 for signal 11. A failed chdir gives 126 and a failed exec 127.
        if (run.mExitCode != 0)
            state.SkipWithError ("the step failed");
        state.SetIterationTime (run.mSeconds);
        // Overwritten in each iteration, so the last run's value is reported. A run of 2 s gives
        // 2e6 / 10000 = 200 us per image.
        state.counters["us_per_image"] = run.mSeconds * 1e6 / IMAGES;
        // Each run starts without the calls of the one before. The removal is outside the measured
        // time, and a log that is not there is no error.
        fs::remove (fixture.current () / "StereoRotCam.calls.log");
    }
}
BENCHMARK (BM_StepRun)->UseManualTime ()->Unit (benchmark::kMillisecond);

QOB::String<char> text (const std::string& value) {
    return QOB::String<char> (value.c_str ());
}

// The console service is one shared instance, so its mutex is held until the function returns,
// while the folder is changed.
void set_console_log (const QOB::String<char>& folder) {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& console = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> guard (console.mMutex);
    console.mValue.set_log_directory (folder);
}

void BM_Floor (benchmark::State& state) {
    const TenThousandImages fixture;
    const QOB::String<char> wp = text (fixture.working_path ());
    // The stand-in reads its control file and writes its log in the current
    // directory, as in the step's run.
    const fs::path previous_directory = fs::current_path ();
    // Must be undone before the function returns: the fixture then deletes this folder, and the
    // process would be left in a directory that no longer exists.
    fs::current_path (fixture.current ());
    ZORV::DLL library;
    ZORV::open_native_library (library, "StereoRotCam");
    // decltype only reads the declared type from the header, so the pointer follows the entry's
    // signature without linking against the library.
    decltype (&TROV_CreateOptFlowStitchHandle) create_stitcher = nullptr;
    decltype (&TROV_ExecuteOptFlowStitchHandle) execute_stitch = nullptr;
    ZORV::link_entry (library, create_stitcher, "TROV_CreateOptFlowStitchHandle");
    ZORV::link_entry (library, execute_stitch, "TROV_ExecuteOptFlowStitchHandle");
    // One stitcher serves all iterations, so creating it is not part of the floor.
    TROV_StereoRotStitch::TROV_OptFlowStitchParams* const stitcher = create_stitcher ();
    set_console_log (text (fixture.project ().string ()));
    {
        // The scope ends before the benchmark reports its results, so only the lines printed per
        // image are lost.
        const SilentOutput silent;
        for (auto _ : state) {
            const auto start = std::chrono::steady_clock::now ();
            const QOB::Buffer<QOB::uint8> file_bytes =
                QOB::FileSystemProc::load_file (wp + text ("caches/stitch_data.json"));
            // The parser is handed a pointer into file_bytes, which is declared before root and
            // therefore destroyed after it.
            const QOB::JsonParser root = QOB::JsonParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
                QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (&file_bytes.get (0)),
                file_bytes.size ()));
            for (const QOB::JsonParser& i : root.child (QOB::Plain<QOB::uint8> ("image_file")).child_list ()) {
                const QOB::String<char> output_name =
                    i.child (QOB::Plain<QOB::uint8> ("dst1")).value (QOB::String<char> ());
                const QOB::String<char> output = wp + output_name;
                benchmark::DoNotOptimize (QOB::FileSystemProc::find_file (output));
                const QOB::String<char> config =
                    wp + i.child (QOB::Plain<QOB::uint8> ("config")).value (QOB::String<char> ());
                // source_texts points into the strings of sources, so both must stay alive and
                // unchanged until execute_stitch has returned.
                std::array<QOB::String<char>, 6> sources;
                std::array<const char*, 6> source_texts;
                char key[] = "src1_0";
                for (int k = 0; k < 6; k++) {
                    // Position 5 is the last digit of the key, so k = 3 reads "src1_3". Only the
                    // first of the three groups is passed on.
                    key[5] = char ('0' + k);
                    sources[k] = wp + i.child (QOB::Plain<QOB::uint8> (key)).value (QOB::String<char> ());
                    source_texts[k] = &sources[k].get (0);
                }
                const QOB::String<char> shown_name = QOB::FileSystemProc::file_name (output_name);
                QOB::console_debug ("processing image [", shown_name, "]");
                execute_stitch (stitcher, &config.get (0), source_texts.data (), &output.get (0), 1.0f, 1.0f, 1.0f);
                QOB::console_debug ("processing image [", shown_name, "]");
            }
            // Taken while root and file_bytes are still alive, so freeing the parsed tree and the
            // file's bytes is not counted.
            const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now () - start).count ();
            state.SetIterationTime (seconds);
            state.counters["us_per_image"] = seconds * 1e6 / IMAGES;
        }
    }
    set_console_log (QOB::String<char> ());
    fs::current_path (previous_directory);
}
BENCHMARK (BM_Floor)->UseManualTime ()->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();

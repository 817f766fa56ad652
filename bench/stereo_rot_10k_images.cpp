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

constexpr int IMAGES = 10000;

std::string image_name (const int& index) {
    char rax[16];
    std::snprintf (rax, sizeof (rax), "pano_%05d", index);
    return rax;
}

// The project and the run's current directory, with the stand-in and its
// control file.
class TenThousandImages {
public:
    TenThousandImages () {
        write_text (project () / "caches/split_data.json", "{\"StereoRotStitchMainProcess\":{}}");
        std::string r1x = "{\"stitch_main_param\":\"normal\",\"image_file\":[";
        for (int i = 0; i < IMAGES; i++) {
            const std::string r2x = image_name (i);
            r1x += std::string (i == 0 ? "" : ",") + "{\"name\":\"" + r2x + "\",\"raw1\":\"raw/" + r2x +
                   "_a.dng\",\"raw2\":\"raw/" + r2x + "_b.dng\",\"dst1\":\"caches/images/" + r2x +
                   ".jpg\",\"config\":\"config/rig.json\",\"hdr\":false,\"resolution\":1";
            for (int g = 1; g <= 3; g++) {
                for (int k = 0; k < 6; k++)
                    r1x += ",\"src" + std::to_string (g) + "_" + std::to_string (k) + "\":\"extras/" + r2x + "/" +
                           std::to_string (g) + "_" + std::to_string (k) + ".png\"";
            }
            r1x += "}";
        }
        write_text (project () / "caches/stitch_data.json", r1x + "],\"video_file\":[]}");
        fs::create_directories (project () / ("extras/" + image_name (0)));
        cv::imwrite ((project () / ("extras/" + image_name (0)) / "1_0.png").string (),
                     cv::Mat (48, 64, CV_8UC3, cv::Scalar (1, 2, 3)));
        fs::create_directories (current ());
        fs::copy_file (bin_dir () / "libStereoRotCam.so", current () / "libStereoRotCam.so");
        write_text (current () / "StereoRotCam.control", "outputs=none\n");
    }

    fs::path project () const { return mRoot.path () / "scan"; }

    fs::path current () const { return mRoot.path () / "current"; }

    std::string working_path () const { return project ().string () + "/"; }

private:
    TempFolder mRoot;
};

void BM_StepRun (benchmark::State& state) {
    const TenThousandImages r1x;
    for (auto _ : state) {
        const ChildRun r2x = run_step ("StereoRotStitchMainProcess", r1x.project (), r1x.current ());
        if (r2x.mExitCode != 0)
            state.SkipWithError ("the step failed");
        state.SetIterationTime (r2x.mSeconds);
        state.counters["us_per_image"] = r2x.mSeconds * 1e6 / IMAGES;
        fs::remove (r1x.current () / "StereoRotCam.calls.log");
    }
}
BENCHMARK (BM_StepRun)->UseManualTime ()->Unit (benchmark::kMillisecond);

QOB::String<char> text (const std::string& value) {
    return QOB::String<char> (value.c_str ());
}

void set_console_log (const QOB::String<char>& folder) {
    QOB::Singleton<QOB::ConsoleService>::THIS_PACK& r1x = QOB::Singleton<QOB::ConsoleService>::instance ();
    const QOB::ScopedGuard<QOB::RecursiveMutex> r2x (r1x.mMutex);
    r1x.mValue.set_log_directory (folder);
}

void BM_Floor (benchmark::State& state) {
    const TenThousandImages r1x;
    const QOB::String<char> wp = text (r1x.working_path ());
    // The stand-in reads its control file and writes its log in the current
    // directory, as in the step's run.
    const fs::path r2x = fs::current_path ();
    fs::current_path (r1x.current ());
    ZORV::DLL rax;
    ZORV::open_native_library (rax, "StereoRotCam");
    decltype (&TROV_CreateOptFlowStitchHandle) r3x = nullptr;
    decltype (&TROV_ExecuteOptFlowStitchHandle) r4x = nullptr;
    ZORV::link_entry (rax, r3x, "TROV_CreateOptFlowStitchHandle");
    ZORV::link_entry (rax, r4x, "TROV_ExecuteOptFlowStitchHandle");
    TROV_StereoRotStitch::TROV_OptFlowStitchParams* const r5x = r3x ();
    set_console_log (text (r1x.project ().string ()));
    {
        const SilentOutput r6x;
        for (auto _ : state) {
            const auto r13x = std::chrono::steady_clock::now ();
            const QOB::Buffer<QOB::uint8> r7x = QOB::FileSystemProc::load_file (wp + text ("caches/stitch_data.json"));
            const QOB::JsonParser r8x = QOB::JsonParser::make (QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
                QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (&r7x.get (0)), r7x.size ()));
            for (const QOB::JsonParser& i : r8x.child (QOB::Plain<QOB::uint8> ("image_file")).child_list ()) {
                const QOB::String<char> r9x = i.child (QOB::Plain<QOB::uint8> ("dst1")).value (QOB::String<char> ());
                const QOB::String<char> r10x = wp + r9x;
                benchmark::DoNotOptimize (QOB::FileSystemProc::find_file (r10x));
                const QOB::String<char> r11x =
                    wp + i.child (QOB::Plain<QOB::uint8> ("config")).value (QOB::String<char> ());
                std::array<QOB::String<char>, 6> rbx;
                std::array<const char*, 6> rcx;
                char rdx[] = "src1_0";
                for (int k = 0; k < 6; k++) {
                    rdx[5] = char ('0' + k);
                    rbx[k] = wp + i.child (QOB::Plain<QOB::uint8> (rdx)).value (QOB::String<char> ());
                    rcx[k] = &rbx[k].get (0);
                }
                const QOB::String<char> r12x = QOB::FileSystemProc::file_name (r9x);
                QOB::console_debug ("processing image [", r12x, "]");
                r4x (r5x, &r11x.get (0), rcx.data (), &r10x.get (0), 1.0f, 1.0f, 1.0f);
                QOB::console_debug ("processing image [", r12x, "]");
            }
            const double r14x = std::chrono::duration<double> (std::chrono::steady_clock::now () - r13x).count ();
            state.SetIterationTime (r14x);
            state.counters["us_per_image"] = r14x * 1e6 / IMAGES;
        }
    }
    set_console_log (QOB::String<char> ());
    fs::current_path (r2x);
}
BENCHMARK (BM_Floor)->UseManualTime ()->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();

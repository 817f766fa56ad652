// bench-links: ZORV_VOLMO
//
// The stitching step in-process on a generated project of 2,000 images that
// share one configuration, at 1, 4 and 15 workers, against a floor: one
// thread doing per image what the step cannot avoid (the path composition,
// the one DEBUG line, a direct call of the stand-in's execute entry). The
// stand-in writes no outputs, so every iteration stitches every image; the
// console goes to /dev/null and no log folder is set.

#include "../stand-ins/Stitch/stitch_abi.h"
#include "../ZORV_Runtime/export.hpp"
#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace ZORV {
QOB::StrongRef<Process> create_StitchMainProcess ();
}

namespace {

namespace fs = std::filesystem;

using QOB::int64;

constexpr int64 IMAGES = 2000;

// A 1 x 1 PNG: the one source that the step decodes.
constexpr unsigned char TINY_PNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x60, 0x60, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0xf6,
    0x17, 0x38, 0x55, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

void write_text (const fs::path& path, const std::string& text) {
    fs::create_directories (path.parent_path ());
    std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}

std::string image_source (const int64& index, const int& k) {
    return "extras/sources/" + std::to_string (index % 7) + "_" + std::to_string (k) + ".png";
}

// The generated project and a current directory holding the stand-in, set
// up once for the whole program; the current directory stays there.
struct Fixture {
    fs::path mRoot;
    fs::path mProject;
    std::string mWorkingPath;

    Fixture () {
        char rax[] = "/tmp/bench-stitch-XXXXXX";
        mRoot = ::mkdtemp (rax);
        mProject = mRoot / "scan";
        mWorkingPath = mProject.string () + "/";
        const fs::path r1x = fs::read_symlink ("/proc/self/exe").parent_path ();
        const fs::path r2x = r1x.parent_path () / "bin";
        // The step runs its conversion script from beside the executable.
        if (!fs::exists (r1x / "DataConverter.sh"))
            fs::copy_file (r2x / "DataConverter.sh", r1x / "DataConverter.sh");
        fs::create_directories (mRoot / "current");
        fs::copy_file (r2x / "libStitch.so", mRoot / "current/libStitch.so");
        fs::create_directories (mRoot / "current/asset");
        write_text (mRoot / "current/asset/distortion.txt", "bench table\n");
        write_text (mRoot / "current/stitch-standin.conf", "write_outputs=0\n");
        write_text (mProject / "caches/split_data.json", "{\"StitchMainProcess\":{}}");
        write_text (mProject / "config/rig.json", "{}");
        write_text (mProject / image_source (0, 0),
                    std::string (reinterpret_cast<const char*> (TINY_PNG), sizeof (TINY_PNG)));
        std::string r3x = "{\"stitch_main_param\":\"normal\",\"image_file\":[";
        for (int64 i = 0; i < IMAGES; i++) {
            r3x += std::string (i == 0 ? "" : ",") + "{\"name\":\"p" + std::to_string (i) +
                   "\",\"dst1\":\"caches/images/p" + std::to_string (i) +
                   ".jpg\",\"config\":\"config/rig.json\",\"resolution\":1";
            for (int k = 0; k < 4; k++)
                r3x += ",\"src1_" + std::to_string (k) + "\":\"" + image_source (i, k) + "\"";
            r3x += "}";
        }
        write_text (mProject / "caches/stitch_data.json", r3x + "],\"video_file\":[]}");
        fs::current_path (mRoot / "current");
    }

    ~Fixture () {
        std::error_code r1x;
        fs::remove_all (mRoot, r1x);
    }

    void set_workers (const int64& count) const {
        write_text (mProject / "setting.xml",
                    "<?xml version=\"1.0\"?><_Quorlane><StitchMainProcess><mThreadConcurrency value=\"" +
                        std::to_string (count) + "\"/></StitchMainProcess></_Quorlane>");
    }
};

const Fixture& fixture () {
    static const Fixture ret;
    return ret;
}

// Descriptor 1 (the console) goes to /dev/null while an object lives.
class QuietConsole {
public:
    QuietConsole () : mSaved (::dup (1)) {
        const int r1x = ::open ("/dev/null", O_WRONLY);
        ::dup2 (r1x, 1);
        ::close (r1x);
    }

    ~QuietConsole () {
        ::dup2 (mSaved, 1);
        ::close (mSaved);
    }

    QuietConsole (const QuietConsole&) = delete;
    QuietConsole& operator= (const QuietConsole&) = delete;

private:
    int mSaved;
};

void per_image (benchmark::State& state) {
    state.counters["per_image"] = benchmark::Counter (double (IMAGES), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
}

void BM_StitchStep (benchmark::State& state) {
    const Fixture& r1x = fixture ();
    r1x.set_workers (state.range (0));
    const QOB::String<char> r2x = QOB::String<char> (r1x.mProject.c_str ());
    {
        const QuietConsole r3x;
        for (auto _ : state) {
            QOB::StrongRef<ZORV::Process> r4x = ZORV::create_StitchMainProcess ();
            r4x.to ().initialize (r2x);
            r4x.to ().run ();
        }
    }
    per_image (state);
}

void BM_StitchFloor (benchmark::State& state) {
    const Fixture& r1x = fixture ();
    void* const r2x = ::dlopen ((fs::current_path () / "libStitch.so").c_str (), RTLD_NOW | RTLD_LOCAL);
    const auto r3x =
        reinterpret_cast<decltype (&TROV_CreateOptFlowStitchHandle)> (::dlsym (r2x, "TROV_CreateOptFlowStitchHandle"));
    const auto r4x = reinterpret_cast<decltype (&TROV_ExecuteOptFlowStitchHandle)> (
        ::dlsym (r2x, "TROV_ExecuteOptFlowStitchHandle"));
    const auto r5x = reinterpret_cast<decltype (&TROV_DestroyOptFlowStitchHandle)> (
        ::dlsym (r2x, "TROV_DestroyOptFlowStitchHandle"));
    if (r3x == nullptr || r4x == nullptr || r5x == nullptr) {
        state.SkipWithError ("libStitch.so has no image stitcher");
        return;
    }
    TROV_OptFlowStitchParams* const r6x = r3x ();
    const QOB::String<char> r7x = QOB::String<char> (r1x.mWorkingPath.c_str ());
    const QOB::String<char> r8x = QOB::String<char> ("config/rig.json");
    std::vector<QOB::String<char>> rax;
    std::vector<std::vector<QOB::String<char>>> rbx;
    for (int64 i = 0; i < IMAGES; i++) {
        rax.push_back (QOB::String<char> (("caches/images/p" + std::to_string (i) + ".jpg").c_str ()));
        rbx.emplace_back ();
        for (int k = 0; k < 4; k++)
            rbx.back ().push_back (QOB::String<char> (image_source (i, k).c_str ()));
    }
    {
        const QuietConsole r9x;
        for (auto _ : state) {
            for (int64 i = 0; i < IMAGES; i++) {
                const QOB::String<char>& r10x = rax[std::size_t (i)];
                const std::vector<QOB::String<char>>& r11x = rbx[std::size_t (i)];
                QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (r10x), "]");
                const QOB::String<char> r12x = r7x + r10x;
                const QOB::String<char> r13x = r7x + r8x;
                QOB::String<char> rcx[4];
                for (int k = 0; k < 4; k++)
                    rcx[k] = r7x + r11x[std::size_t (k)];
                r4x (r6x, &r13x.get (0), &rcx[0].get (0), &rcx[1].get (0), &rcx[2].get (0), &rcx[3].get (0),
                     &r12x.get (0));
            }
        }
    }
    r5x (r6x);
    per_image (state);
}

BENCHMARK (BM_StitchStep)->Arg (1)->Arg (4)->Arg (15)->UseRealTime ()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StitchFloor)->UseRealTime ()->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();

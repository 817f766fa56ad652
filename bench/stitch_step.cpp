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
// Declared by hand, so it must be kept equal to the definition. The return type of a plain
// function is not part of its linker name, so a mismatch there would link without an error.
QOB::StrongRef<Process> create_StitchMainProcess ();
}

namespace {

namespace fs = std::filesystem;

using QOB::int64;

// Sets the records in the project, the images per iteration of the floor and the count behind
// per_image, which must all agree.
constexpr int64 IMAGES = 2000;

// A 1 x 1 PNG: the one source that the step decodes.
constexpr unsigned char TINY_PNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x60, 0x60, 0x60, 0x00, 0x00, 0x00, 0x04, 0x00, 0x01, 0xf6,
    0x17, 0x38, 0x55, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// Creates the parent folders, then replaces any earlier content. The stream is a temporary, so the
// file is flushed and closed before the function returns.
void write_text (const fs::path& path, const std::string& text) {
    fs::create_directories (path.parent_path ());
    std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}

// The index is taken modulo 7, so 2,000 images share 7 * 4 = 28 source paths. Index 9 with k = 2
// gives "extras/sources/2_2.png".
std::string image_source (const int64& index, const int& k) {
    return "extras/sources/" + std::to_string (index % 7) + "_" + std::to_string (k) + ".png";
}

// The generated project and a current directory holding the stand-in, set
// up once for the whole program; the current directory stays there.
struct Fixture {
    fs::path mRoot;
    fs::path mProject;
    // Ends in a slash because the floor joins it directly with relative names.
    std::string mWorkingPath;

    Fixture () {
        // mkdtemp writes the chosen name over the X characters, so this has to be a writable array
        // and not a pointer to a literal.
        char root_template[] = "/tmp/bench-stitch-XXXXXX";
        mRoot = ::mkdtemp (root_template);
        mProject = mRoot / "scan";
        mWorkingPath = mProject.string () + "/";
        const fs::path exe_folder = fs::read_symlink ("/proc/self/exe").parent_path ();
        const fs::path bin_folder = exe_folder.parent_path () / "bin";
        // The step runs its conversion script from beside the executable.
        if (!fs::exists (exe_folder / "DataConverter.sh"))
            fs::copy_file (bin_folder / "DataConverter.sh", exe_folder / "DataConverter.sh");
        // copy_file does not create folders, so this one must exist before the library is copied
        // into it.
        fs::create_directories (mRoot / "current");
        fs::copy_file (bin_folder / "libStitch.so", mRoot / "current/libStitch.so");
        fs::create_directories (mRoot / "current/asset");
        write_text (mRoot / "current/asset/distortion.txt", "bench table\n");
        write_text (mRoot / "current/stitch-standin.conf", "write_outputs=0\n");
        write_text (mProject / "caches/split_data.json", "{\"StitchMainProcess\":{}}");
        write_text (mProject / "config/rig.json", "{}");
        // Only this one of the 28 source paths gets a file; images 0, 7, 14 and so on name it as
        // src1_0. The length is passed explicitly because the bytes contain zeros, at which a
        // string made from a bare pointer would stop.
        write_text (mProject / image_source (0, 0),
                    std::string (reinterpret_cast<const char*> (TINY_PNG), sizeof (TINY_PNG)));
        std::string records = "{\"stitch_main_param\":\"normal\",\"image_file\":[";
        for (int64 i = 0; i < IMAGES; i++) {
            records += std::string (i == 0 ? "" : ",") + "{\"name\":\"p" + std::to_string (i) +
                       "\",\"dst1\":\"caches/images/p" + std::to_string (i) +
                       ".jpg\",\"config\":\"config/rig.json\",\"resolution\":1";
            for (int k = 0; k < 4; k++)
                records += ",\"src1_" + std::to_string (k) + "\":\"" + image_source (i, k) + "\"";
            records += "}";
        }
        write_text (mProject / "caches/stitch_data.json", records + "],\"video_file\":[]}");
        // Changes the directory of the whole process. The floor later builds the path of
        // libStitch.so from it.
        fs::current_path (mRoot / "current");
    }

    // Runs at program exit, as the only Fixture is static. The error_code form keeps a failed
    // removal from throwing out of a destructor, which would end the program.
    ~Fixture () {
        std::error_code error;
        fs::remove_all (mRoot, error);
    }

    // Rewrites the settings file, so it has to be called before the process that should see the
    // count is created. A count of 4 gives <mThreadConcurrency value="4"/>.
    void set_workers (const int64& count) const {
        write_text (mProject / "setting.xml",
                    "<?xml version=\"1.0\"?><_Quorlane><StitchMainProcess><mThreadConcurrency value=\"" +
                        std::to_string (count) + "\"/></StitchMainProcess></_Quorlane>");
    }
};

// Built on the first call and kept to the end of the program. Either benchmark may come first or
// run alone, and the repeated calls that the library makes to find an iteration count do not build
// the project again.
const Fixture& fixture () {
    static const Fixture ret;
    return ret;
}

// Descriptor 1 (the console) goes to /dev/null while an object lives.
class QuietConsole {
public:
    // The copy of descriptor 1 is taken before it is replaced; without it the destructor could not
    // bring the console back.
    QuietConsole () : mSaved (::dup (1)) {
        const int null_device = ::open ("/dev/null", O_WRONLY);
        ::dup2 (null_device, 1);
        ::close (null_device);
    }

    ~QuietConsole () {
        ::dup2 (mSaved, 1);
        ::close (mSaved);
    }

    // A copy would hold the same saved descriptor, and the second destructor would restore from
    // and close one that is already closed.
    QuietConsole (const QuietConsole&) = delete;
    QuietConsole& operator= (const QuietConsole&) = delete;

private:
    int mSaved;
};

// The flags turn the value into time per image: images times iterations, divided by the time, then
// inverted. Ten iterations in 2 s are 10 * 2000 / 2 = 10,000 images per second, shown as 100 us.
void per_image (benchmark::State& state) {
    state.counters["per_image"] = benchmark::Counter (double (IMAGES), benchmark::Counter::kIsIterationInvariantRate |
                                                                           benchmark::Counter::kInvert);
}

void BM_StitchStep (benchmark::State& state) {
    const Fixture& setup = fixture ();
    // Done outside the timed loop, and before any process of this benchmark exists.
    setup.set_workers (state.range (0));
    const QOB::String<char> project = QOB::String<char> (setup.mProject.c_str ());
    {
        const QuietConsole quiet;
        for (auto _ : state) {
            // A new process object for each iteration, so creation, initialize, run and the
            // release of the reference are all in the measured time.
            QOB::StrongRef<ZORV::Process> process = ZORV::create_StitchMainProcess ();
            process.to ().initialize (project);
            process.to ().run ();
        }
    }
    per_image (state);
}

void BM_StitchFloor (benchmark::State& state) {
    const Fixture& setup = fixture ();
    // The path contains a slash, so dlopen opens exactly this file and does not search the library
    // folders. RTLD_NOW binds all functions here, which keeps that cost out of the timed loop.
    void* const library = ::dlopen ((fs::current_path () / "libStitch.so").c_str (), RTLD_NOW | RTLD_LOCAL);
    const auto create_stitcher = reinterpret_cast<decltype (&TROV_CreateOptFlowStitchHandle)> (
        ::dlsym (library, "TROV_CreateOptFlowStitchHandle"));
    const auto execute_stitch = reinterpret_cast<decltype (&TROV_ExecuteOptFlowStitchHandle)> (
        ::dlsym (library, "TROV_ExecuteOptFlowStitchHandle"));
    const auto destroy_stitcher = reinterpret_cast<decltype (&TROV_DestroyOptFlowStitchHandle)> (
        ::dlsym (library, "TROV_DestroyOptFlowStitchHandle"));
    // All three entries are checked before the first is called, so no stitcher is created that
    // could not be destroyed.
    if (create_stitcher == nullptr || execute_stitch == nullptr || destroy_stitcher == nullptr) {
        state.SkipWithError ("libStitch.so has no image stitcher");
        return;
    }
    TROV_OptFlowStitchParams* const stitcher = create_stitcher ();
    const QOB::String<char> working = QOB::String<char> (setup.mWorkingPath.c_str ());
    const QOB::String<char> config_name = QOB::String<char> ("config/rig.json");
    // The relative names are prepared here because the floor is meant to time only the joining of
    // paths, not the building of names.
    std::vector<QOB::String<char>> output_names;
    std::vector<std::vector<QOB::String<char>>> source_names;
    for (int64 i = 0; i < IMAGES; i++) {
        output_names.push_back (QOB::String<char> (("caches/images/p" + std::to_string (i) + ".jpg").c_str ()));
        source_names.emplace_back ();
        for (int k = 0; k < 4; k++)
            source_names.back ().push_back (QOB::String<char> (image_source (i, k).c_str ()));
    }
    {
        const QuietConsole quiet;
        for (auto _ : state) {
            for (int64 i = 0; i < IMAGES; i++) {
                const QOB::String<char>& output_name = output_names[std::size_t (i)];
                const std::vector<QOB::String<char>>& image_sources = source_names[std::size_t (i)];
                QOB::console_debug ("processing image [", QOB::FileSystemProc::file_name (output_name), "]");
                const QOB::String<char> output = working + output_name;
                const QOB::String<char> config = working + config_name;
                // execute_stitch receives bare pointers into these strings and into output and
                // config, so all of them are named locals that last beyond the call.
                QOB::String<char> source_paths[4];
                for (int k = 0; k < 4; k++)
                    source_paths[k] = working + image_sources[std::size_t (k)];
                execute_stitch (stitcher, &config.get (0), &source_paths[0].get (0), &source_paths[1].get (0),
                                &source_paths[2].get (0), &source_paths[3].get (0), &output.get (0));
            }
        }
    }
    destroy_stitcher (stitcher);
    per_image (state);
}

// The argument is the worker count. Real time is used because work on other threads does not show
// up in the CPU time of the benchmark's own thread.
BENCHMARK (BM_StitchStep)->Arg (1)->Arg (4)->Arg (15)->UseRealTime ()->Unit (benchmark::kMillisecond);
// Measured on the same clock as the step, so the per_image values can be compared directly.
BENCHMARK (BM_StitchFloor)->UseRealTime ()->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();

// The filter pass and the region repair pass in process, through their
// factories, on generated projects of many requests, against a floor: one
// thread that builds the same paths and arrays and calls the same stand-in
// entry as often. The stand-in is linked in, so the module finds it loaded;
// it runs in a temporary current directory whose control file makes every
// execute return at once. The console goes to /dev/null and no log folder
// is set.
//
// bench-links: ZORV_VOLMO ZORV_Common StereoRotCam

#include "ZORV_VOLMO/ImageFilterProcess.hpp"
#include "ZORV_VOLMO/ImageROIProcess.hpp"
#include "stand-ins/StereoRotCam/StereoRotCam.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

void write_text (const fs::path& path, const std::string& text) {
    fs::create_directories (path.parent_path ());
    std::ofstream (path, std::ios::binary | std::ios::trunc) << text;
}

// A 24-bit BMP of 8 x 4 pixels: the size source of the one configuration.
std::string small_bmp () {
    std::string ret = "BM";
    const auto put = [&ret] (const unsigned& value, const int& bytes) {
        for (int i = 0; i < bytes; i++)
            ret += char ((value >> (8 * i)) & 0xFF);
    };
    put (54 + 96, 4);
    put (0, 4);
    put (54, 4);
    put (40, 4);
    put (8, 4);
    put (4, 4);
    put (1, 2);
    put (24, 2);
    put (0, 4);
    put (96, 4);
    put (2835, 4);
    put (2835, 4);
    put (0, 4);
    put (0, 4);
    return ret + std::string (96, char (0x40));
}

// The workers of a run: 0 stands for all hardware threads.
std::string worker_setting (const int& workers) {
    return std::to_string (workers == 0 ? int (std::thread::hardware_concurrency ()) : workers);
}

// The current directory of the whole program: a temporary folder with the
// stand-in's control file. It is removed at exit but never left, so the line
// that the stand-in logs when it is unloaded, later still, finds no folder
// and is dropped instead of landing where the program was started.
class RunFolder {
public:
    RunFolder () {
        std::string folder_name = (fs::temp_directory_path () / "zorv-bench-XXXXXX").string ();
        if (::mkdtemp (folder_name.data ()) == nullptr)
            std::abort ();
        mPath = folder_name;
        write_text (mPath / "StereoRotCam.control", "outputs=none\n");
        fs::current_path (mPath);
    }

    ~RunFolder () {
        std::error_code error;
        fs::remove_all (mPath, error);
    }

    RunFolder (const RunFolder&) = delete;
    RunFolder& operator= (const RunFolder&) = delete;

    const fs::path& path () const { return mPath; }

private:
    fs::path mPath;
};

const fs::path& run_folder () {
    static const RunFolder ret;
    return ret.path ();
}

// One benchmark's project folder in the run folder.
class BenchFolder {
public:
    BenchFolder () { fs::create_directories (project ()); }

    ~BenchFolder () {
        std::error_code error;
        fs::remove_all (project (), error);
    }

    BenchFolder (const BenchFolder&) = delete;
    BenchFolder& operator= (const BenchFolder&) = delete;

    fs::path project () const { return run_folder () / "project"; }

    std::string working_path () const { return project ().string () + "/"; }

    // The stand-in logs every call; the log is cut between measurements.
    void clear_log () const { fs::remove (run_folder () / "StereoRotCam.calls.log"); }

    void setting (const std::string& step, const int& workers) const {
        write_text (project () / "setting.xml", "<_Quorlane><" + step + "><mThreadConcurrency value=\"" +
                                                    worker_setting (workers) + "\"/></" + step + "></_Quorlane>");
    }
};

// Descriptor 1 goes to /dev/null while this lives.
class QuietConsole {
public:
    QuietConsole () {
        std::cout.flush ();
        std::fflush (stdout);
        mSaved = ::dup (1);
        const int null_device = ::open ("/dev/null", O_WRONLY);
        ::dup2 (null_device, 1);
        ::close (null_device);
    }

    ~QuietConsole () {
        ::dup2 (mSaved, 1);
        ::close (mSaved);
    }

    QuietConsole (const QuietConsole&) = delete;
    QuietConsole& operator= (const QuietConsole&) = delete;

private:
    int mSaved = -1;
};

std::string pano_id (const int& index) {
    std::string ret = "P";
    ret += std::to_string (index);
    return ret;
}

std::string request_list (const int& images) {
    std::string ret = "{\"images\":[";
    for (int i = 0; i < images; i++) {
        ret += i == 0 ? "{\"panoId\":\"" : ",{\"panoId\":\"";
        ret += pano_id (i) + "\",\"rect\":[{\"x\":1,\"y\":2,\"width\":3,\"height\":4}],\"type\":1}";
    }
    return ret + "]}";
}

// Every panorama on one configuration, with all 18 sources.
std::string stitch_records (const int& images) {
    std::string ret = "{\"stitch_main_param\":\"normal\",\"image_file\":[";
    for (int i = 0; i < images; i++) {
        ret += i == 0 ? "{\"name\":\"" : ",{\"name\":\"";
        ret += pano_id (i) + "\",\"dst1\":\"caches/images/" + pano_id (i) +
               ".jpg\",\"config\":\"cfg/a.json\",\"hdr\":true,\"resolution\":1,\"gain\":[1,1,1]";
        for (int g = 1; g <= 3; g++) {
            for (int k = 0; k < 6; k++)
                ret += ",\"src" + std::to_string (g) + "_" + std::to_string (k) + "\":\"src/a.bmp\"";
        }
        ret += "}";
    }
    return ret + "]}";
}

void report_per_image (benchmark::State& state, const int& images) {
    state.counters["per_image"] = benchmark::Counter (double (state.iterations ()) * images,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Times body, with the stand-in's log cut between measurements, and reports
// the time per image.
template <class F>
void measure (benchmark::State& state, const BenchFolder& folder, const int& images, F&& body) {
    for (auto _ : state) {
        body ();
        state.PauseTiming ();
        folder.clear_log ();
        state.ResumeTiming ();
    }
    report_per_image (state, images);
}

void run_step (ZORV::ProcessFactory* factory, const fs::path& project) {
    const QuietConsole quiet;
    QOB::StrongRef<ZORV::Process> process = factory ();
    process.to ().initialize (QOB::String<char> (project.c_str ()));
    process.to ().run ();
}

void BM_FilterPass (benchmark::State& state) {
    const int images = int (state.range (0));
    const BenchFolder folder;
    write_text (folder.project () / "caches/split_data.json", "{\"ImageFilterProcess\":{}}");
    write_text (folder.project () / "extras/image-ROI.json", request_list (images));
    folder.setting ("ImageFilterProcess", int (state.range (1)));
    measure (state, folder, images, [&] () { run_step (&ZORV::create_ImageFilterProcess, folder.project ()); });
}

void BM_FilterFloor (benchmark::State& state) {
    const int images = int (state.range (0));
    const BenchFolder folder;
    const std::string working = folder.working_path ();
    TROV_Filter::TROV_FilterParams* const filter = TROV_CreateFilterHandle ();
    measure (state, folder, images, [&] () {
        const QuietConsole quiet;
        for (int i = 0; i < images; i++) {
            const std::string source = working + "extras/images/" + pano_id (i) + ".jpg";
            const std::string destination = working + "caches/images/" + pano_id (i) + ".jpg";
            TROV_ExecuteFilterHandle (filter, source.c_str (), destination.c_str (), 1, false, 1, 2, 3, 4);
        }
    });
    TROV_DestroyFilterHandle (filter);
}

void BM_RepairPass (benchmark::State& state) {
    const int images = int (state.range (0));
    const BenchFolder folder;
    write_text (folder.project () / "caches/split_data.json", "{\"ImageROIProcess\":{}}");
    write_text (folder.project () / "caches/stitch_data.json", stitch_records (images));
    write_text (folder.project () / "extras/image-ROI.json", request_list (images));
    write_text (folder.project () / "src/a.bmp", small_bmp ());
    folder.setting ("ImageROIProcess", int (state.range (1)));
    measure (state, folder, images, [&] () { run_step (&ZORV::create_ImageROIProcess, folder.project ()); });
}

void BM_RepairFloor (benchmark::State& state) {
    const int images = int (state.range (0));
    const BenchFolder folder;
    const std::string working = folder.working_path ();
    TROV_StereoRotStitch::TROV_OptFlowStitchParams* const stitcher = TROV_CreateOptFlowStitchHandle ();
    measure (state, folder, images, [&] () {
        const QuietConsole quiet;
        for (int i = 0; i < images; i++) {
            std::array<std::string, 18> sources;
            std::array<const char*, 18> source_texts;
            for (int k = 0; k < 18; k++) {
                sources[k] = working + "src/a.bmp";
                source_texts[k] = sources[k].c_str ();
            }
            const std::string output = working + "caches/images/" + pano_id (i) + ".jpg";
            const std::vector<int32_t> xs = {1};
            const std::vector<int32_t> ys = {2};
            const std::vector<int32_t> widths = {3};
            const std::vector<int32_t> heights = {4};
            TROV_ExecutePanoRepairHandle (stitcher, source_texts.data (), output.c_str (), xs.data (), ys.data (),
                                          widths.data (), heights.data (), 1, 1.0f, 1.0f, 1.0f);
        }
    });
    TROV_DestroyOptFlowStitchHandle (stitcher);
}

// Images, then workers (0: all hardware threads).
void pass_arguments (benchmark::internal::Benchmark* bench) {
    for (const int i : {1000, 10000}) {
        for (const int k : {1, 0})
            bench->Args ({i, k});
    }
}

} // namespace

BENCHMARK (BM_FilterPass)->Apply (pass_arguments)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_FilterFloor)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_RepairPass)->Apply (pass_arguments)->Unit (benchmark::kMillisecond)->UseRealTime ();
BENCHMARK (BM_RepairFloor)->Arg (1000)->Arg (10000)->Unit (benchmark::kMillisecond)->UseRealTime ();

BENCHMARK_MAIN ();

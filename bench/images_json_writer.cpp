// bench-links: ZORV_Common RapidJSON::RapidJSON
// "caches/images.json" for 10,000 image records: records per second of the
// module's shared writer (text in the module's layout, into a buffer of the
// default 256 MiB, then saved) against RapidJSON's Writer on the same
// records into a StringBuffer, saved the same way. Both save to /dev/shm
// when it is there, so that the disk does not decide.

#include "project/ImagesJson.hpp"
#include "step_child.hpp"

#include "qob_filesystem.hpp"

#include <benchmark/benchmark.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>

namespace {

using namespace step_bench;

constexpr QOB::int64 RECORDS = 10000;
constexpr QOB::int64 DEFAULT_BUFFER = 268435456;

QOB::String<QOB::uint8> bytes (const std::string& value) {
    return QOB::String<QOB::uint8> (reinterpret_cast<const QOB::uint8*> (value.c_str ()));
}

std::vector<ZORV::ImageListEntry> records () {
    std::vector<ZORV::ImageListEntry> ret;
    for (QOB::int64 i = 0; i < RECORDS; i++) {
        char rax[16];
        std::snprintf (rax, sizeof (rax), "pano_%05lld", static_cast<long long> (i));
        const std::string r1x = rax;
        ret.push_back (ZORV::ImageListEntry{bytes (r1x), bytes ("raw/" + r1x + "_a.dng"),
                                            bytes ("raw/" + r1x + "_b.dng"), i == 0, i % 3 != 0});
    }
    return ret;
}

fs::path save_folder () {
    return fs::is_directory ("/dev/shm") ? fs::path ("/dev/shm") : fs::temp_directory_path ();
}

const char* text_of (const QOB::String<QOB::uint8>& text) {
    return reinterpret_cast<const char*> (&text.get (0));
}

void BM_SharedWriter (benchmark::State& state) {
    const std::vector<ZORV::ImageListEntry> r1x = records ();
    const QOB::String<char> r2x =
        QOB::String<char> ((save_folder () / ("zorv-bench-images-" + std::to_string (::getpid ()) + ".json")).c_str ());
    for (auto _ : state)
        ZORV::write_images_json (ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (r2x)), r2x, r1x,
                                 DEFAULT_BUFFER);
    QOB::FileSystemProc::erase_file (r2x);
    state.counters["records_per_s"] =
        benchmark::Counter (double (RECORDS), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_SharedWriter)->Unit (benchmark::kMillisecond);

void BM_RapidJsonWriter (benchmark::State& state) {
    const std::vector<ZORV::ImageListEntry> r1x = records ();
    const QOB::String<char> r2x =
        QOB::String<char> ((save_folder () / ("zorv-bench-rapid-" + std::to_string (::getpid ()) + ".json")).c_str ());
    for (auto _ : state) {
        rapidjson::StringBuffer rax;
        rapidjson::Writer<rapidjson::StringBuffer> rbx (rax);
        rbx.StartObject ();
        rbx.Key ("images");
        rbx.StartArray ();
        for (std::size_t i = 0; i < r1x.size (); i++) {
            const ZORV::ImageListEntry& r3x = r1x[i];
            rbx.StartObject ();
            rbx.Key ("id");
            rbx.Int64 (int64_t (i));
            rbx.Key ("uuid");
            rbx.String (text_of (r3x.mUuid), rapidjson::SizeType (r3x.mUuid.length ()));
            rbx.Key ("raw1_image");
            rbx.String (text_of (r3x.mRaw1), rapidjson::SizeType (r3x.mRaw1.length ()));
            rbx.Key ("raw2_image");
            rbx.String (text_of (r3x.mRaw2), rapidjson::SizeType (r3x.mRaw2.length ()));
            rbx.Key ("is_main");
            rbx.Bool (r3x.mIsMain);
            rbx.Key ("inpaint");
            rbx.Bool (r3x.mInpaint);
            rbx.Key ("remove_people");
            rbx.Bool (false);
            rbx.EndObject ();
        }
        rbx.EndArray ();
        rbx.EndObject ();
        QOB::FileSystemProc::save_file (
            r2x, QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (QOB::BUFFER_VIEW_TAG (),
                                                         reinterpret_cast<const QOB::uint8 (*)[]> (rax.GetString ()),
                                                         QOB::int64 (rax.GetSize ())));
    }
    QOB::FileSystemProc::erase_file (r2x);
    state.counters["records_per_s"] =
        benchmark::Counter (double (RECORDS), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_RapidJsonWriter)->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();

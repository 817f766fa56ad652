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

// Only a pointer is passed, so the length has to come from the terminating zero, and a zero inside
// the text would cut it short.
QOB::String<QOB::uint8> bytes (const std::string& value) {
    return QOB::String<QOB::uint8> (reinterpret_cast<const QOB::uint8*> (value.c_str ()));
}

// Record 7 becomes uuid "pano_00007" with "raw/pano_00007_a.dng" and "raw/pano_00007_b.dng". Only
// record 0 is the main image, and inpaint is false for indices divisible by 3, so record 6 has it
// off and record 7 on. The 16-byte buffer has room for "pano_", ten digits and the terminator.
std::vector<ZORV::ImageListEntry> records () {
    std::vector<ZORV::ImageListEntry> ret;
    for (QOB::int64 i = 0; i < RECORDS; i++) {
        char buffer[16];
        std::snprintf (buffer, sizeof (buffer), "pano_%05lld", static_cast<long long> (i));
        const std::string uuid = buffer;
        ret.push_back (ZORV::ImageListEntry{bytes (uuid), bytes ("raw/" + uuid + "_a.dng"),
                                            bytes ("raw/" + uuid + "_b.dng"), i == 0, i % 3 != 0});
    }
    return ret;
}

fs::path save_folder () {
    return fs::is_directory ("/dev/shm") ? fs::path ("/dev/shm") : fs::temp_directory_path ();
}

// The result points into the text's own storage, so it holds only while that text lives unchanged.
// Callers pass length () along with it and do not rely on a terminator.
const char* text_of (const QOB::String<QOB::uint8>& text) {
    return reinterpret_cast<const char*> (&text.get (0));
}

void BM_SharedWriter (benchmark::State& state) {
    // The records are built once before the timed loop, so the figure covers only writing and
    // saving them.
    const std::vector<ZORV::ImageListEntry> entries = records ();
    // The process id in the name keeps runs that happen at the same time from overwriting each
    // other's file. Every pass saves to this one path, and the file is erased after the loop.
    const QOB::String<char> path =
        QOB::String<char> ((save_folder () / ("zorv-bench-images-" + std::to_string (::getpid ()) + ".json")).c_str ());
    for (auto _ : state)
        ZORV::write_images_json (ZORV::ProjectFolder (QOB::FileSystemProc::parent_path (path)), path, entries,
                                 DEFAULT_BUFFER);
    QOB::FileSystemProc::erase_file (path);
    // This kind of counter multiplies the value by the iterations and divides by the elapsed time,
    // so passes of 5 ms each would give 10000 / 0.005 = 2000000 records per second.
    state.counters["records_per_s"] =
        benchmark::Counter (double (RECORDS), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_SharedWriter)->Unit (benchmark::kMillisecond);

void BM_RapidJsonWriter (benchmark::State& state) {
    const std::vector<ZORV::ImageListEntry> entries = records ();
    const QOB::String<char> path =
        QOB::String<char> ((save_folder () / ("zorv-bench-rapid-" + std::to_string (::getpid ()) + ".json")).c_str ());
    for (auto _ : state) {
        // Buffer and writer are new in each pass, so the growth of the buffer from its initial
        // capacity is part of the measured time.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer (buffer);
        writer.StartObject ();
        writer.Key ("images");
        writer.StartArray ();
        for (std::size_t i = 0; i < entries.size (); i++) {
            const ZORV::ImageListEntry& entry = entries[i];
            writer.StartObject ();
            writer.Key ("id");
            // The id is the record's position in the list, not a value stored in the entry.
            writer.Int64 (int64_t (i));
            writer.Key ("uuid");
            writer.String (text_of (entry.mUuid), rapidjson::SizeType (entry.mUuid.length ()));
            writer.Key ("raw1_image");
            writer.String (text_of (entry.mRaw1), rapidjson::SizeType (entry.mRaw1.length ()));
            writer.Key ("raw2_image");
            writer.String (text_of (entry.mRaw2), rapidjson::SizeType (entry.mRaw2.length ()));
            writer.Key ("is_main");
            writer.Bool (entry.mIsMain);
            writer.Key ("inpaint");
            writer.Bool (entry.mInpaint);
            writer.Key ("remove_people");
            // The entries are built from five values, none of which is for this key, so a constant
            // is written.
            writer.Bool (false);
            writer.EndObject ();
        }
        writer.EndArray ();
        writer.EndObject ();
        // The StringBuffer owns these bytes and lives until the end of the pass, so the pointer
        // stays valid throughout the save. GetSize () counts the bytes of text without the
        // terminator, which keeps a zero byte out of the file.
        QOB::FileSystemProc::save_file (path, QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
                                                  QOB::BUFFER_VIEW_TAG (),
                                                  reinterpret_cast<const QOB::uint8 (*)[]> (buffer.GetString ()),
                                                  QOB::int64 (buffer.GetSize ())));
    }
    QOB::FileSystemProc::erase_file (path);
    state.counters["records_per_s"] =
        benchmark::Counter (double (RECORDS), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK (BM_RapidJsonWriter)->Unit (benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN ();

// bench-links: RapidJSON::RapidJSON nlohmann_json::nlohmann_json simdjson::simdjson
// JSON parse throughput of the library's parser on generated stitch data
// (an object with arrays of image and video records: names, paths, numbers,
// flags and nested arrays) against RapidJSON's DOM, nlohmann-json and
// simdjson's DOM, and at 1, 2, 5 and 10 MiB to show how the time grows with
// the input. The peak resident memory of parsing a 2 MB array of small
// numbers is measured in a child process of its own.

#include "peak_memory.hpp"
#include "qob_serialization.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <simdjson.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

using QOB::ARGC;
using QOB::Buffer;
using QOB::int64;
using QOB::JsonParser;
using QOB::Plain;
using QOB::String;
using QOB::uint8;

namespace {

constexpr int64 MIB = int64 (1) << 20;

// Fixed seed: every run parses the same text.
class Noise {
public:
    uint64_t next () {
        mState ^= mState << 13;
        mState ^= mState >> 7;
        mState ^= mState << 17;
        return mState;
    }

    int64 below (const int64& bound) { return int64 (next () % uint64_t (bound)); }

private:
    uint64_t mState = 0X9E3779B97F4A7C15;
};

struct StitchData {
    std::string mText;
    int64 mImages = 0;
    int64 mVideos = 0;
};

// Members are written one per line, tab-indented, lines ending in CR LF, as
// the pipeline's own JSON files are.
class RecordWriter {
public:
    explicit RecordWriter (std::string& out) : mOut (out) {}

    void open (const bool& first) {
        mOut += first ? "\t\t{" : ",\r\n\t\t{";
        mFirst = true;
    }

    void close () { mOut += "\r\n\t\t}"; }

    void text (const char* const& key, const std::string& value) { member (key, "\"" + value + "\""); }

    void member (const char* const& key, const std::string& value) {
        mOut += mFirst ? "\r\n\t\t\t\"" : ",\r\n\t\t\t\"";
        mOut += key;
        mOut += "\": ";
        mOut += value;
        mFirst = false;
    }

private:
    std::string& mOut;
    bool mFirst = true;
};

std::string digits (const int64& value, const int& width) {
    char text[32];
    std::snprintf (text, sizeof (text), "%0*lld", width, static_cast<long long> (value));
    return text;
}

std::string fixed4 (const double& value) {
    char text[32];
    std::snprintf (text, sizeof (text), "%.4f", value);
    return text;
}

// One panorama record: every member a reader names, in the writer's order.
void write_image (RecordWriter& out, Noise& noise, const int64& index) {
    const std::string id = digits (index, 5);
    // Some names are not ASCII, and some texts carry escapes.
    const std::string name = index % 16 == 7 ? "\xE5\xA4\xA7\xE5\x8E\x85_" + id : "P" + id;
    out.text ("dst1", "caches/panorama/pano_" + id + ".jpg");
    out.text ("name", name);
    out.text ("raw1", "raw_" + id + "_a");
    out.text ("raw2", index % 32 == 3 ? "raw\\t" + id + "\\u00e9" : "raw_" + id + "_b");
    static const char* const SOURCES[3][6] = {
        {"src1_0", "src1_1", "src1_2", "src1_3", "src1_4", "src1_5"},
        {"src2_0", "src2_1", "src2_2", "src2_3", "src2_4", "src2_5"},
        {"src3_0", "src3_1", "src3_2", "src3_3", "src3_4", "src3_5"},
    };
    for (int group = 0; group < 3; group++) {
        for (int camera = 0; camera < 6; camera++) {
            out.text (SOURCES[group][camera], "extras/images/" + id + "/cam" + std::to_string (camera) + "_ev" +
                                                  std::to_string (group) + ".jpg");
        }
    }
    out.text ("config", "caches/config/rig_" + digits (noise.below (8), 2) + ".json");
    const bool hdr = noise.below (3) == 0;
    out.member ("hdr", hdr ? "true" : "false");
    out.member ("hdrCnt", hdr ? "3" : "0");
    std::string gain = "[";
    for (int i = 0; i < 3; i++) {
        gain += i == 0 ? "" : ", ";
        gain += fixed4 (0.9 + double (noise.below (2000)) / 10000.0);
    }
    out.member ("gain", gain + "]");
    out.member ("resolution", std::to_string (1 + noise.below (3)));
    out.member ("is_main", index == 0 ? "true" : "false");
}

void write_video (RecordWriter& out, Noise& noise, const int64& index) {
    const std::string id = digits (index, 5);
    out.text ("dst1", "caches/videos/video_" + id + "_l.mp4");
    out.text ("dst3", "caches/videos/video_" + id + "_p.mp4");
    out.text ("dst4", "caches/videos/video_" + id + "_r.mp4");
    out.text ("name", index % 16 == 7 ? "\xE5\xA4\xA7\xE5\x8E\x85_" + id : "P" + id);
    out.member ("hdr", noise.below (3) == 0 ? "true" : "false");
    for (int i = 1; i <= 4; i++) {
        const std::string key = "src" + std::to_string (i);
        out.text (key.c_str (), "extras/videos/" + id + "/cam" + std::to_string (i) + ".mp4");
    }
    out.text ("con", "caches/config/rig_" + digits (noise.below (8), 2) + ".json");
}

// Records until the text reaches size bytes; every fourth image has a video.
StitchData generate (const int64& size) {
    StitchData ret;
    Noise noise;
    std::string images;
    std::string videos;
    RecordWriter image_out (images);
    RecordWriter video_out (videos);
    while (int64 (images.size () + videos.size ()) < size) {
        image_out.open (ret.mImages == 0);
        write_image (image_out, noise, ret.mImages);
        image_out.close ();
        if (ret.mImages % 4 == 0) {
            video_out.open (ret.mVideos == 0);
            write_video (video_out, noise, ret.mImages);
            video_out.close ();
            ret.mVideos++;
        }
        ret.mImages++;
    }
    ret.mText = "{\r\n\t\"stitch_main_param\": \"high\",\r\n\t\"image_file\": [\r\n" + images +
                "\r\n\t],\r\n\t\"video_file\": [\r\n" + videos + "\r\n\t]\r\n}";
    return ret;
}

// Generated once per size, before that size is first timed.
const StitchData& stitch_data (const int64& mib) {
    static std::map<int64, StitchData> cache;
    auto it = cache.find (mib);
    if (it == cache.end ())
        it = cache.emplace (mib, generate (mib * MIB)).first;
    return it->second;
}

Buffer<uint8, ARGC<-4>> view_of (const std::string& text) {
    return Buffer<uint8, ARGC<-4>> (QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (text.data ()),
                                    int64 (text.size ()));
}

bool counts_match (const StitchData& data, const int64& images, const int64& videos) {
    return images == data.mImages && videos == data.mVideos;
}

void finish (benchmark::State& state, const StitchData& data) {
    state.SetBytesProcessed (state.iterations () * int64 (data.mText.size ()));
    state.counters["records"] = double (data.mImages + data.mVideos);
}

// Each contender builds its whole document and releases it in the loop.
void BM_JsonParser (benchmark::State& state) {
    const StitchData& data = stitch_data (state.range (0));
    const auto view = view_of (data.mText);
    {
        const JsonParser root = JsonParser::make (view);
        const int64 images = root.child (String<uint8> (Plain<uint8> ("image_file"))).child_list ().length ();
        const int64 videos = root.child (String<uint8> (Plain<uint8> ("video_file"))).child_list ().length ();
        if (!counts_match (data, images, videos))
            state.SkipWithError ("JsonParser read the wrong number of records");
    }
    for (auto _ : state) {
        JsonParser root = JsonParser::make (view);
        benchmark::DoNotOptimize (root);
    }
    finish (state, data);
}

// The parse alone: each document is released with the clock stopped.
void BM_JsonParserParseOnly (benchmark::State& state) {
    const StitchData& data = stitch_data (state.range (0));
    const auto view = view_of (data.mText);
    for (auto _ : state) {
        auto root = std::make_unique<JsonParser> (JsonParser::make (view));
        benchmark::DoNotOptimize (root.get ());
        state.PauseTiming ();
        root.reset ();
        state.ResumeTiming ();
    }
    finish (state, data);
}

void BM_RapidJsonDom (benchmark::State& state) {
    const StitchData& data = stitch_data (state.range (0));
    {
        rapidjson::Document root;
        root.Parse (data.mText.data (), data.mText.size ());
        if (root.HasParseError () || !counts_match (data, root["image_file"].Size (), root["video_file"].Size ()))
            state.SkipWithError ("RapidJSON read the wrong number of records");
    }
    for (auto _ : state) {
        rapidjson::Document root;
        root.Parse (data.mText.data (), data.mText.size ());
        benchmark::DoNotOptimize (root.HasParseError ());
    }
    finish (state, data);
}

void BM_NlohmannJson (benchmark::State& state) {
    const StitchData& data = stitch_data (state.range (0));
    {
        const nlohmann::json root = nlohmann::json::parse (data.mText);
        if (!counts_match (data, int64 (root["image_file"].size ()), int64 (root["video_file"].size ())))
            state.SkipWithError ("nlohmann-json read the wrong number of records");
    }
    for (auto _ : state) {
        nlohmann::json root = nlohmann::json::parse (data.mText);
        benchmark::DoNotOptimize (root);
    }
    finish (state, data);
}

// simdjson's DOM parser keeps its buffers from one parse to the next, which
// is how it is meant to be used; the padded copy of the text is made once.
void BM_SimdjsonDom (benchmark::State& state) {
    const StitchData& data = stitch_data (state.range (0));
    const simdjson::padded_string text (data.mText);
    simdjson::dom::parser parser;
    {
        simdjson::dom::element root;
        simdjson::dom::array images;
        simdjson::dom::array videos;
        if (parser.parse (text).get (root) || root["image_file"].get (images) || root["video_file"].get (videos) ||
            !counts_match (data, int64 (images.size ()), int64 (videos.size ())))
            state.SkipWithError ("simdjson read the wrong number of records");
    }
    for (auto _ : state) {
        simdjson::dom::element root;
        const auto error = parser.parse (text).get (root);
        benchmark::DoNotOptimize (error);
        benchmark::DoNotOptimize (root);
    }
    finish (state, data);
}

// "[0,1,2,...,9,0,1,...]" of about bytes bytes: the worst case of a
// document's memory per input byte, one small value every two bytes.
std::string small_number_array (const int64& bytes) {
    std::string ret = "[";
    ret.reserve (std::size_t (bytes) + 2);
    while (int64 (ret.size ()) < bytes) {
        if (ret.size () > 1)
            ret += ',';
        ret += char ('0' + (ret.size () / 2) % 10);
    }
    return ret + "]";
}

constexpr int64 ARRAY_BYTES = 2000000;

// One parse in a child process of its own; "idle" is the child doing
// nothing but building the text, the cost of the process and the input.
void BM_PeakMemory (benchmark::State& state, const std::string& work) {
    int64 peak = 0;
    for (auto _ : state)
        peak = bench_peak::peak_of_child (work);
    if (peak < 0)
        state.SkipWithError ("the child process failed");
    state.counters["peak_MB"] = double (peak) / 1e6;
    state.counters["input_MB"] = double (ARRAY_BYTES) / 1e6;
    state.counters["peak_per_input"] = double (peak) / double (ARRAY_BYTES);
}

int run_child (const std::string& work) {
    const std::string text = small_number_array (ARRAY_BYTES);
    if (work == "qob") {
        const JsonParser root = JsonParser::make (view_of (text));
        benchmark::DoNotOptimize (root.child_list ().length ());
    } else if (work == "rapidjson") {
        rapidjson::Document root;
        root.Parse (text.data (), text.size ());
        benchmark::DoNotOptimize (root.Size ());
    } else if (work != "idle") {
        return 2;
    }
    return bench_peak::report_peak ();
}

} // namespace

// Sizes in MiB.
BENCHMARK (BM_JsonParser)->Arg (1)->Arg (2)->Arg (5)->Arg (10)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_JsonParserParseOnly)->Arg (10)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_RapidJsonDom)->Arg (1)->Arg (2)->Arg (5)->Arg (10)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_NlohmannJson)->Arg (10)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SimdjsonDom)->Arg (10)->Unit (benchmark::kMillisecond);

BENCHMARK_CAPTURE (BM_PeakMemory, qob, std::string ("qob"))->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PeakMemory, rapidjson, std::string ("rapidjson"))->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (BM_PeakMemory, idle, std::string ("idle"))->Iterations (1)->Unit (benchmark::kMillisecond);

int main (int argc, char** argv) {
    std::string work, arg1, arg2;
    if (bench_peak::is_child (argc, argv, work, arg1, arg2))
        return run_child (work);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks ();
    benchmark::Shutdown ();
    return 0;
}

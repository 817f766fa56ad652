// bench-links: pugixml::pugixml
// Parse and merge of three generated settings documents (a "_Quorlane"
// element with the nine step sections, each holding thousands of keys with
// one attribute) by the library's XML parser and merge, against pugixml's
// parse plus a hand-written merge by name. Sections and the top element are
// typed "object", so the copies are combined key by key, the earliest copy
// winning.

#include "qob_serialization.hpp"

#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

using QOB::ARGC;
using QOB::Array;
using QOB::Buffer;
using QOB::int64;
using QOB::Plain;
using QOB::String;
using QOB::uint8;
using QOB::XmlParser;

namespace {

constexpr int64 COPIES = 3;

const std::array<const char*, 9> STEPS = {
    "VOLMOMainProcess",  "VOLMOMeshProcess", "StereoRotStitchMainProcess",
    "StitchMainProcess", "ImageROIProcess",  "ImageFilterProcess",
    "CalibMainProcess",  "VideoROIProcess",  "VideoTransferProcess",
};

std::string key_name (const int64& index) {
    // The index picks the word by its remainder and is appended in full, so names stay unique
    // though words repeat: 7 gives mPointCloudSearchCount7. The index must not be negative.
    static const char* const WORDS[] = {"ThreadConcurrency", "FileWriterBufferSize", "PointCloudSearchCount",
                                        "VideoStitchQuality", "ImageCacheLimit"};
    std::string ret = "m";
    ret += WORDS[index % 5];
    ret += std::to_string (index);
    return ret;
}

// Copy c holds keys [c * keys / 2, c * keys / 2 + keys) of every section, so
// neighbouring copies share half their keys; values name the copy.
std::string settings_document (const int64& copy, const int64& keys) {
    std::string ret = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n";
    ret += "<!-- settings copy " + std::to_string (copy) + " -->\r\n";
    ret += "<_Quorlane type=\"object\">\r\n";
    for (const char* const step : STEPS) {
        ret += "\t<" + std::string (step) + " type=\"object\">\r\n";
        // With 100 keys the copies start at 0, 50 and 100, so key 75 is in copies 0 and 1, with
        // the values 75 and 1000075.
        const int64 first = copy * keys / 2;
        for (int64 i = first; i < first + keys; i++)
            ret += "\t\t<" + key_name (i) + " value=\"" + std::to_string (copy * 1000000 + i) + "\"/>\r\n";
        ret += "\t</" + std::string (step) + ">\r\n";
    }
    ret += "</_Quorlane>\r\n";
    return ret;
}

struct SettingsSet {
    std::vector<std::string> mDocuments;
    int64 mBytes = 0;
};

// Builds the documents for a key count on first request and keeps them for the rest of the
// program, so benchmarks of one size read identical text. The returned reference survives later
// insertions, because an unordered_map does not move its elements when it grows. The map has no
// lock: calls must come from one thread at a time.
const SettingsSet& settings_set (const int64& keys) {
    static std::unordered_map<int64, SettingsSet> cache;
    auto it = cache.find (keys);
    if (it == cache.end ()) {
        SettingsSet made;
        for (int64 i = 0; i < COPIES; i++) {
            made.mDocuments.push_back (settings_document (i, keys));
            made.mBytes += int64 (made.mDocuments.back ().size ());
        }
        it = cache.emplace (keys, std::move (made)).first;
    }
    return it->second;
}

// Points at the text's own bytes, so the string must stay alive and unchanged while the view is
// used. The callers pass documents held in the cache of settings_set, which meets that.
Buffer<uint8, ARGC<-4>> view_of (const std::string& text) {
    return Buffer<uint8, ARGC<-4>> (QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (text.data ()),
                                    int64 (text.size ()));
}

String<uint8> u8 (const std::string& text) {
    String<uint8> ret = String<uint8> (int64 (text.size ()));
    for (size_t i = 0; i < text.size (); i++)
        ret.get (int64 (i)) = uint8 (text[i]);
    return ret;
}

std::string text_of (const String<uint8>& text) {
    std::string ret;
    for (int64 i = 0; i < text.length (); i++)
        ret += char (text.get (i));
    return ret;
}

// The "_Quorlane" element of each copy, as the settings loader takes them.
Array<XmlParser> qob_parse_all (const std::vector<Buffer<uint8, ARGC<-4>>>& views) {
    const String<uint8> top = String<uint8> (Plain<uint8> ("_Quorlane"));
    Array<XmlParser> ret = Array<XmlParser> (int64 (views.size ()));
    // The results keep the order of the views; that order is what makes a copy the earliest one in
    // the merge.
    for (size_t i = 0; i < views.size (); i++)
        ret[int64 (i)] = XmlParser::make (views[i]).child (top);
    return ret;
}

// The result stands for a document above the merged element: merges_agree still asks it for its
// "_Quorlane" child.
XmlParser qob_merge (const std::vector<Buffer<uint8, ARGC<-4>>>& views) {
    return XmlParser::make (qob_parse_all (views));
}

// The merge the settings need, written straight against pugixml: top-level
// elements and the members of an "object" element are matched by name;
// attributes are joined, the earliest copy's value winning.
class PugiMerge {
public:
    // Sources without a "_Quorlane" element are passed over, and with none left the result is an
    // empty document. The collected nodes are handles into the sources, which must therefore
    // outlive the call; the result owns copies of the names and values.
    std::unique_ptr<pugi::xml_document> merge (const std::vector<std::unique_ptr<pugi::xml_document>>& sources) {
        auto ret = std::make_unique<pugi::xml_document> ();
        std::vector<pugi::xml_node> tops;
        for (const auto& i : sources) {
            const pugi::xml_node top = i->child ("_Quorlane");
            if (top)
                tops.push_back (top);
        }
        if (!tops.empty ())
            merge_members (ret->append_child ("_Quorlane"), tops);
        return ret;
    }

private:
    // Works in two passes: first it groups the child elements of all occurrences by name, then it
    // merges each group into the one element made for it. Elements appear in the target in the
    // order their names are first met.
    void merge_members (pugi::xml_node target, const std::vector<pugi::xml_node>& occurrences) {
        // Maps a name to its index in both found and groups, which must grow together. The keys
        // are views of names inside the source documents, which are not changed during the merge.
        std::unordered_map<std::string_view, size_t> slots;
        std::vector<pugi::xml_node> found;
        std::vector<std::vector<pugi::xml_node>> groups;
        for (const pugi::xml_node& occurrence : occurrences) {
            join_attributes (target, occurrence);
            for (pugi::xml_node member = occurrence.first_child (); member; member = member.next_sibling ()) {
                if (member.type () != pugi::node_element)
                    continue;
                // The current size of found is the index a new name will get. A name met before
                // keeps its old index, so its next occurrence joins the existing group.
                const auto [it, fresh] = slots.try_emplace (member.name (), found.size ());
                if (fresh) {
                    found.push_back (target.append_child (member.name ()));
                    groups.emplace_back ();
                }
                groups[it->second].push_back (member);
            }
        }
        for (size_t i = 0; i < found.size (); i++) {
            // The earliest occurrence alone decides how the group is merged. Without a type
            // attribute the value reads as empty text, so the element counts as a plain key: its
            // attributes are joined and any children are left out.
            if (std::string_view (groups[i].front ().attribute ("type").value ()) == "object")
                merge_members (found[i], groups[i]);
            else
                join_attributes (found[i], groups[i]);
        }
    }

    static void join_attributes (pugi::xml_node target, const std::vector<pugi::xml_node>& occurrences) {
        for (const pugi::xml_node& i : occurrences)
            join_attributes (target, i);
    }

    // An attribute already on the target is left alone, so precedence comes purely from calling
    // this in source order. For key 75 of the 100-key set, 75 is written first and 1000075 is then
    // ignored.
    static void join_attributes (pugi::xml_node target, const pugi::xml_node& source) {
        for (pugi::xml_attribute i = source.first_attribute (); i; i = i.next_attribute ()) {
            if (!target.attribute (i.name ()))
                target.append_attribute (i.name ()) = i.value ();
        }
    }
};

// load_buffer parses a private copy of the text, so the cached document stays intact and can be
// parsed again in the next iteration.
std::unique_ptr<pugi::xml_document> pugi_parse (const std::string& text) {
    auto ret = std::make_unique<pugi::xml_document> ();
    ret->load_buffer (text.data (), text.size ());
    return ret;
}

std::vector<std::unique_ptr<pugi::xml_document>> pugi_parse_all (const SettingsSet& set) {
    std::vector<std::unique_ptr<pugi::xml_document>> ret;
    for (const std::string& i : set.mDocuments)
        ret.push_back (pugi_parse (i));
    return ret;
}

// The earliest copy that holds key index.
int64 first_copy_of (const int64& index, const int64& keys) {
    // Past the first copy, each further copy adds keys / 2 new keys. With 100 keys, index 99 gives
    // 0, 100 to 149 give 1, and 150 to 199 give 2. This holds for even key counts of at least 2.
    return index < keys ? 0 : (index - keys) / (keys / 2) + 1;
}

// Both merges must agree on a spread of keys of every section, including
// keys that only the later copies hold.
bool merges_agree (const SettingsSet& set, const int64& keys) {
    std::vector<Buffer<uint8, ARGC<-4>>> views;
    for (const std::string& i : set.mDocuments)
        views.push_back (view_of (i));
    const XmlParser ours = qob_merge (views).child (String<uint8> (Plain<uint8> ("_Quorlane")));
    const auto theirs = PugiMerge ().merge (pugi_parse_all (set));
    const pugi::xml_node their_top = theirs->child ("_Quorlane");
    // One past the highest key of the last copy: 2 * 100 / 2 + 100 = 200 for 100 keys.
    const int64 last = (COPIES - 1) * keys / 2 + keys;
    for (const char* const step : STEPS) {
        // For 100 keys the stride is 15, giving 0 to 90 from copy 0, 105 to 135 from copy 1 and
        // 150 to 195 from copy 2. The added 1 keeps the stride above zero for small counts.
        for (int64 i = 0; i < last; i += 1 + keys / 7) {
            const std::string name = key_name (i);
            const std::string mine = text_of (ours.child (u8 (step)).child (u8 (name)).value ());
            const std::string other = their_top.child (step).child (name.c_str ()).attribute ("value").value ();
            // Comparing with the computed value as well catches the case where both merges make
            // the same mistake. On the pugixml side a missing element reads as empty text, which
            // fails here too.
            if (mine != other || mine != std::to_string (first_copy_of (i, keys) * 1000000 + i))
                return false;
        }
    }
    return true;
}

void finish (benchmark::State& state, const SettingsSet& set) {
    state.SetBytesProcessed (state.iterations () * set.mBytes);
    // Counts a shared key once for every copy that holds it: 100 keys give 100 * 9 * 3 = 2700.
    state.counters["keys"] = double (state.range (0) * int64 (STEPS.size ()) * COPIES);
}

void BM_XmlParserParse (benchmark::State& state) {
    const SettingsSet& set = settings_set (state.range (0));
    std::vector<Buffer<uint8, ARGC<-4>>> views;
    for (const std::string& i : set.mDocuments)
        views.push_back (view_of (i));
    for (auto _ : state) {
        for (const auto& i : views) {
            // The parsed document is destroyed within the iteration, so its release is part of the
            // measured time.
            XmlParser document = XmlParser::make (i);
            benchmark::DoNotOptimize (document);
        }
    }
    finish (state, set);
}

void BM_XmlParserParseAndMerge (benchmark::State& state) {
    const SettingsSet& set = settings_set (state.range (0));
    // Runs before the timed loop and so costs no measured time. After the error is set, the loop
    // ends without an iteration.
    if (!merges_agree (set, state.range (0)))
        state.SkipWithError ("the two merges disagree");
    std::vector<Buffer<uint8, ARGC<-4>>> views;
    for (const std::string& i : set.mDocuments)
        views.push_back (view_of (i));
    for (auto _ : state) {
        XmlParser merged = qob_merge (views);
        benchmark::DoNotOptimize (merged);
    }
    finish (state, set);
}

// The merge alone, of documents parsed before the loop.
void BM_XmlParserMerge (benchmark::State& state) {
    const SettingsSet& set = settings_set (state.range (0));
    std::vector<Buffer<uint8, ARGC<-4>>> views;
    for (const std::string& i : set.mDocuments)
        views.push_back (view_of (i));
    const Array<XmlParser> sections = qob_parse_all (views);
    for (auto _ : state) {
        XmlParser merged = XmlParser::make (sections);
        benchmark::DoNotOptimize (merged);
    }
    finish (state, set);
}

void BM_PugixmlParse (benchmark::State& state) {
    const SettingsSet& set = settings_set (state.range (0));
    for (auto _ : state) {
        for (const std::string& i : set.mDocuments) {
            auto document = pugi_parse (i);
            benchmark::DoNotOptimize (document);
        }
    }
    finish (state, set);
}

void BM_PugixmlMerge (benchmark::State& state) {
    const SettingsSet& set = settings_set (state.range (0));
    // The merge only reads these documents, so one parsed set serves every iteration.
    const auto sources = pugi_parse_all (set);
    for (auto _ : state) {
        auto merged = PugiMerge ().merge (sources);
        benchmark::DoNotOptimize (merged);
    }
    finish (state, set);
}

void BM_PugixmlParseAndMerge (benchmark::State& state) {
    const SettingsSet& set = settings_set (state.range (0));
    for (auto _ : state) {
        // The parsed documents are temporaries that live until the end of this statement, long
        // enough for the merge to read them. Their release is timed along with the parse and the
        // merge.
        auto merged = PugiMerge ().merge (pugi_parse_all (set));
        benchmark::DoNotOptimize (merged);
    }
    finish (state, set);
}

} // namespace

// Keys per section and copy; at 2500 each copy is about 1 MB.
BENCHMARK (BM_XmlParserParse)->Arg (100)->Arg (500)->Arg (2000)->Arg (2500)->Unit (benchmark::kMicrosecond);
// All the benchmarks take the same four sizes, so their rows can be compared directly. The sizes
// are even, as first_copy_of needs.
BENCHMARK (BM_XmlParserMerge)->Arg (100)->Arg (500)->Arg (2000)->Arg (2500)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_XmlParserParseAndMerge)->Arg (100)->Arg (500)->Arg (2000)->Arg (2500)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PugixmlParse)->Arg (100)->Arg (500)->Arg (2000)->Arg (2500)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PugixmlMerge)->Arg (100)->Arg (500)->Arg (2000)->Arg (2500)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_PugixmlParseAndMerge)->Arg (100)->Arg (500)->Arg (2000)->Arg (2500)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN ();

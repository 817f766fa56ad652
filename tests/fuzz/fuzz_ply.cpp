// ZORV::PlyReader and happly::PlyFile on a file written from the input. The
// first byte picks the format line put in front of the rest (ASCII, little-
// or big-endian binary), or, from 3 on, the rest is the whole file. Every
// element and property that the header names is then read in every way.

#include "fuzz_support.hpp"

#include "PlyReader.hpp"
#include "happly/happly.hpp"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace {

using namespace fuzz_support;
using QOB::String;

struct HeaderNames {
    std::vector<std::string> mElements;
    std::vector<std::string> mProperties;
};

// The last word of every "element" and "property" line, as candidates for
// the lookups; the readers decide what the header really holds.
HeaderNames header_names (const std::string& file) {
    HeaderNames ret;
    std::size_t r1x = 0;
    while (r1x < file.size () && ret.mElements.size () + ret.mProperties.size () < 64) {
        std::size_t r2x = file.find ('\n', r1x);
        if (r2x == std::string::npos)
            r2x = file.size ();
        const std::string r3x = file.substr (r1x, r2x - r1x);
        r1x = r2x + 1;
        if (r3x.rfind ("end_header", 0) == 0)
            break;
        const std::size_t r4x = r3x.find_last_of (' ');
        if (r4x == std::string::npos)
            continue;
        if (r3x.rfind ("element ", 0) == 0)
            ret.mElements.push_back (r3x.substr (8, r3x.find (' ', 8) - 8));
        else if (r3x.rfind ("property ", 0) == 0)
            ret.mProperties.push_back (r3x.substr (r4x + 1));
    }
    return ret;
}

void read_item (const ZORV::PlyReader& reader, const int64& element, const int64& item, const int64& property) {
    runs_or_fails ([&] () { static_cast<void> (reader.get_value (element, item, property)); });
    runs_or_fails ([&] () { static_cast<void> (reader.get_value_list (element, item, property)); });
    runs_or_fails ([&] () { static_cast<void> (reader.get_index (element, item, property)); });
    runs_or_fails ([&] () { static_cast<void> (reader.get_index_list (element, item, property)); });
    runs_or_fails ([&] () { static_cast<void> (reader.get_byte (element, item, property)); });
    runs_or_fails ([&] () { static_cast<void> (reader.get_byte_list (element, item, property)); });
}

void read_with_ply_reader (const std::string& path, const HeaderNames& names) {
    std::optional<ZORV::PlyReader> r1x;
    if (!runs_or_fails ([&] () { r1x.emplace (string_of<char> (path)); }))
        return;
    const ZORV::PlyReader& reader = *r1x;
    for (const std::string& i : names.mElements) {
        const int64 r2x = reader.find_element (string_of<char> (i));
        if (r2x == QOB::VAR_NONE)
            continue;
        const int64 r3x = reader.element_size (r2x);
        check (r3x >= 0, "negative element size");
        for (const std::string& k : names.mProperties) {
            const int64 r4x = reader.find_property (r2x, string_of<char> (k));
            if (r4x == QOB::VAR_NONE)
                continue;
            // The first items, the last one and one past the end.
            for (int64 item = 0; item < std::min (r3x, int64 (4)); item++)
                read_item (reader, r2x, item, r4x);
            read_item (reader, r2x, r3x - 1, r4x);
            read_item (reader, r2x, r3x, r4x);
        }
        read_item (reader, r2x, 0, -1);
    }
}

// happly's one documented failure; anything else goes on as a finding.
template <class F>
void runs_or_fails_happly (F&& f) {
    try {
        f ();
    } catch (const std::runtime_error& e) {
        if (std::string (e.what ()).rfind ("PLY parser: ", 0) != 0)
            throw;
    }
}

void read_with_happly (const std::string& path, const HeaderNames& names) {
    std::optional<happly::PlyFile> r1x;
    runs_or_fails_happly ([&] () { r1x.emplace (path); });
    if (!r1x.has_value ())
        return;
    for (const std::string& i : names.mElements) {
        runs_or_fails_happly ([&] () {
            const happly::PlyElement& r2x = r1x->getElement (i);
            for (const std::string& k : names.mProperties) {
                runs_or_fails_happly ([&] () { static_cast<void> (r2x.property_values_float (k)); });
                runs_or_fails_happly ([&] () { static_cast<void> (r2x.property_values_int (k)); });
            }
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const char* const FORMATS[] = {"ascii", "binary_little_endian", "binary_big_endian"};
    std::string r1x (reinterpret_cast<const char*> (data) + 1, size - 1);
    if (data[0] < 3)
        r1x = "ply\nformat " + std::string (FORMATS[data[0]]) + " 1.0\n" + r1x;
    const std::string r2x = scratch_folder () + "input.ply";
    write_file (r2x, r1x);
    const HeaderNames r3x = header_names (r1x);
    read_with_ply_reader (r2x, r3x);
    read_with_happly (r2x, r3x);
    return 0;
}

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
    std::size_t line_start = 0;
    while (line_start < file.size () && ret.mElements.size () + ret.mProperties.size () < 64) {
        std::size_t line_end = file.find ('\n', line_start);
        if (line_end == std::string::npos)
            line_end = file.size ();
        const std::string line = file.substr (line_start, line_end - line_start);
        line_start = line_end + 1;
        if (line.rfind ("end_header", 0) == 0)
            break;
        const std::size_t last_space = line.find_last_of (' ');
        if (last_space == std::string::npos)
            continue;
        if (line.rfind ("element ", 0) == 0)
            ret.mElements.push_back (line.substr (8, line.find (' ', 8) - 8));
        else if (line.rfind ("property ", 0) == 0)
            ret.mProperties.push_back (line.substr (last_space + 1));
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
    std::optional<ZORV::PlyReader> opened;
    if (!runs_or_fails ([&] () { opened.emplace (string_of<char> (path)); }))
        return;
    const ZORV::PlyReader& reader = *opened;
    for (const std::string& i : names.mElements) {
        const int64 element = reader.find_element (string_of<char> (i));
        if (element == QOB::VAR_NONE)
            continue;
        const int64 items = reader.element_size (element);
        check (items >= 0, "negative element size");
        for (const std::string& k : names.mProperties) {
            const int64 property = reader.find_property (element, string_of<char> (k));
            if (property == QOB::VAR_NONE)
                continue;
            // The first items, the last one and one past the end.
            for (int64 item = 0; item < std::min (items, int64 (4)); item++)
                read_item (reader, element, item, property);
            read_item (reader, element, items - 1, property);
            read_item (reader, element, items, property);
        }
        read_item (reader, element, 0, -1);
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
    std::optional<happly::PlyFile> file;
    runs_or_fails_happly ([&] () { file.emplace (path); });
    if (!file.has_value ())
        return;
    for (const std::string& i : names.mElements) {
        runs_or_fails_happly ([&] () {
            const happly::PlyElement& element = file->getElement (i);
            for (const std::string& k : names.mProperties) {
                runs_or_fails_happly ([&] () { static_cast<void> (element.property_values_float (k)); });
                runs_or_fails_happly ([&] () { static_cast<void> (element.property_values_int (k)); });
            }
        });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    static const char* const FORMATS[] = {"ascii", "binary_little_endian", "binary_big_endian"};
    std::string content (reinterpret_cast<const char*> (data) + 1, size - 1);
    if (data[0] < 3)
        content = "ply\nformat " + std::string (FORMATS[data[0]]) + " 1.0\n" + content;
    const std::string path = scratch_folder () + "input.ply";
    write_file (path, content);
    const HeaderNames names = header_names (content);
    read_with_ply_reader (path, names);
    read_with_happly (path, names);
    return 0;
}

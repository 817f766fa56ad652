/*
 * Everything is parsed in the PlyFile constructor: the header becomes a list of elements with
 * empty properties, then one pass over the body appends each scalar to the column of its property.
 * The header's order of elements and properties is the only map of the body, so both vectors must
 * keep it. Values are held as double, wide enough for each type read here, and are converted to
 * float or int32 when a column is asked for. The body reader only views the bytes, while names and
 * columns are copies, so the input may go once the constructor returns.
 */
#pragma once

// happly: a small header-only reader of PLY files (ASCII, binary little and
// big endian) that hands out whole columns of scalar properties. Every
// failure is a std::runtime_error whose text begins "PLY parser: ".

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace happly {

enum class Type { INT8, UINT8, INT16, UINT16, INT32, UINT32, FLOAT32, FLOAT64 };

namespace detail {

[[noreturn]] inline void fail (const std::string& message) {
    throw std::runtime_error ("PLY parser: " + message);
}

struct TypeName {
    std::string_view mName;
    Type mType;
};

// Both the classic names and the sized ones.
inline constexpr TypeName TYPE_NAMES[] = {
    {"char", Type::INT8},     {"int8", Type::INT8},       {"uchar", Type::UINT8},    {"uint8", Type::UINT8},
    {"short", Type::INT16},   {"int16", Type::INT16},     {"ushort", Type::UINT16},  {"uint16", Type::UINT16},
    {"int", Type::INT32},     {"int32", Type::INT32},     {"uint", Type::UINT32},    {"uint32", Type::UINT32},
    {"float", Type::FLOAT32}, {"float32", Type::FLOAT32}, {"double", Type::FLOAT64}, {"float64", Type::FLOAT64},
};

inline bool find_type (const std::string_view& name, Type& type) {
    for (const auto& i : TYPE_NAMES) {
        if (i.mName == name) {
            type = i.mType;
            return true;
        }
    }
    return false;
}

inline std::string type_name (const Type& type) {
    for (const auto& i : TYPE_NAMES) {
        if (i.mType == type)
            return std::string (i.mName);
    }
    return "unknown";
}

inline std::int64_t type_width (const Type& type) {
    switch (type) {
    case Type::INT8:
    case Type::UINT8:
        return 1;
    case Type::INT16:
    case Type::UINT16:
        return 2;
    case Type::INT32:
    case Type::UINT32:
    case Type::FLOAT32:
        return 4;
    default:
        return 8;
    }
}

inline bool is_integer (const Type& type) {
    return type != Type::FLOAT32 && type != Type::FLOAT64;
}

// The range of an integer type.
inline void integer_range (const Type& type, std::int64_t& low, std::int64_t& high) {
    switch (type) {
    case Type::INT8:
        low = -128, high = 127;
        return;
    case Type::UINT8:
        low = 0, high = 255;
        return;
    case Type::INT16:
        low = -32768, high = 32767;
        return;
    case Type::UINT16:
        low = 0, high = 65535;
        return;
    case Type::INT32:
        low = -2147483648LL, high = 2147483647;
        return;
    default:
        low = 0, high = 4294967295LL;
        return;
    }
}

// The words are views into the line, not copies, so they live only as long as the text behind it.
// Runs of blanks give no empty words, and a blank line gives an empty vector.
inline std::vector<std::string_view> split_words (const std::string_view& line) {
    std::vector<std::string_view> ret;
    std::size_t i = 0;
    while (i < line.size ()) {
        while (i < line.size () && (line[i] == ' ' || line[i] == '\t'))
            i++;
        const std::size_t begin = i;
        while (i < line.size () && line[i] != ' ' && line[i] != '\t')
            i++;
        if (i > begin)
            ret.push_back (line.substr (begin, i - begin));
    }
    return ret;
}

// The body as a sequence of values; every read names the file when it fails.
class BodyReader {
public:
    // Neither the file name nor the body is copied, so both must outlive the reader; read_body
    // meets this with a reader local to its call.
    BodyReader (const std::string& file, const std::string_view& body, const bool& ascii, const bool& little)
        : mFile (file), mBody (body), mAscii (ascii), mLittle (little) {}

    // An upper bound of the bytes left: every ASCII value takes at least one.
    std::int64_t room () const { return std::int64_t (mBody.size () - mAt); }

    // For ASCII this is the least a value can take, one character, whatever its type. Separators
    // are not counted, so a check based on it can pass a count that later runs out of data in
    // read_text.
    std::int64_t width (const Type& type) const { return mAscii ? 1 : type_width (type); }

    double read (const Type& type) { return mAscii ? read_text (type) : read_binary (type); }

    // A count that the rest of the body cannot hold is refused before
    // anything of its size is allocated.
    void check_room (const std::int64_t& count, const std::int64_t& width, const std::string& what) const {
        if (count < 0)
            fail (mFile + ": negative " + what + ": " + std::to_string (count));
        // Dividing the room avoids the overflow that count * width could give. With 100 bytes left
        // and 12 per item, 100 / 12 allows 8 items and refuses 9. A width of 0 would divide by
        // zero, so callers pass at least 1.
        if (count > room () / width)
            fail (mFile + ": " + what + " " + std::to_string (count) + " exceeds the data in the file");
    }

private:
    double read_text (const Type& type) {
        // Line ends count as plain space, so values may be spread over lines in any way and the
        // line structure of an ASCII body is not checked.
        while (mAt < mBody.size () && is_space (mBody[mAt]))
            mAt++;
        const std::size_t begin = mAt;
        while (mAt < mBody.size () && !is_space (mBody[mAt]))
            mAt++;
        if (mAt == begin)
            fail (mFile + ": unexpected end of data");
        const char* const first = mBody.data () + begin;
        const char* const last = mBody.data () + mAt;
        const auto invalid = [&] () {
            fail (mFile + ": invalid " + type_name (type) + " value: " + std::string (first, last));
        };
        if (is_integer (type)) {
            std::int64_t value = 0;
            const auto parsed_integer = std::from_chars (first, last, value);
            std::int64_t low = 0;
            std::int64_t high = 0;
            integer_range (type, low, high);
            // The whole word has to be consumed: for a uchar, "12x" and "1.5" stop early and are
            // refused, "256" fails the range, and "+5" fails because from_chars takes no plus
            // sign.
            if (parsed_integer.ec != std::errc () || parsed_integer.ptr != last || value < low || value > high)
                invalid ();
            return double (value);
        }
        double value = 0;
        const auto parsed_real = std::from_chars (first, last, value);
        // The text is parsed as double, so 1e39 parses well but is past the largest float, about
        // 3.4e38, and is refused for a float property. The isfinite test lets a written infinity
        // through.
        const bool overflows_float =
            type == Type::FLOAT32 && std::isfinite (value) && std::abs (value) > std::numeric_limits<float>::max ();
        if (parsed_real.ec != std::errc () || parsed_real.ptr != last || overflows_float)
            invalid ();
        return value;
    }

    double read_binary (const Type& type) {
        switch (type) {
        // Signed values are taken as unsigned words, on which the byte swap works, and the cast
        // then restores the sign: the byte 255 becomes -1.
        case Type::INT8:
            return double (std::int8_t (take<std::uint8_t> ()));
        case Type::UINT8:
            return double (take<std::uint8_t> ());
        case Type::INT16:
            return double (std::int16_t (take<std::uint16_t> ()));
        case Type::UINT16:
            return double (take<std::uint16_t> ());
        case Type::INT32:
            return double (std::int32_t (take<std::uint32_t> ()));
        case Type::UINT32:
            return double (take<std::uint32_t> ());
        case Type::FLOAT32:
            return double (std::bit_cast<float> (take<std::uint32_t> ()));
        default:
            return std::bit_cast<double> (take<std::uint64_t> ());
        }
    }

    // The next sizeof (U) bytes in the body's byte order.
    template <class U>
    U take () {
        if (room () < std::int64_t (sizeof (U)))
            fail (mFile + ": unexpected end of data");
        U ret;
        // Copied rather than read through a cast pointer, because mAt can fall on any offset, such
        // as 1 after a uchar, where a wider type would be misaligned.
        std::memcpy (&ret, mBody.data () + mAt, sizeof (U));
        mAt += sizeof (U);
        // Swapped only when file and machine differ. On a little-endian machine the big-endian
        // bytes 0, 0, 0, 5 load as 83886080 and swap to 5; a one-byte value matches no branch and
        // stays.
        if (mLittle != (std::endian::native == std::endian::little)) {
            if constexpr (sizeof (U) == 2)
                ret = __builtin_bswap16 (ret);
            else if constexpr (sizeof (U) == 4)
                ret = __builtin_bswap32 (ret);
            else if constexpr (sizeof (U) == 8)
                ret = __builtin_bswap64 (ret);
        }
        return ret;
    }

    static bool is_space (const char& c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    }

    const std::string& mFile;
    std::string_view mBody;
    // Stays at or below the body's size, which keeps the unsigned subtraction in room from
    // wrapping.
    std::size_t mAt = 0;
    bool mAscii;
    bool mLittle;
};

} // namespace detail

// A property of an element. Only scalar properties keep their values; a list
// is read past.
class PlyProperty {
public:
    std::string name;
    // For a list this is the type of its items, and countType that of the length stored before
    // them; a scalar leaves countType unused.
    Type type = Type::FLOAT32;
    bool isList = false;
    Type countType = Type::UINT8;
    // After parsing, a scalar has one entry for each item of its element, in file order, so the
    // same index across columns is the same item.
    std::vector<double> values;
};

class PlyElement {
public:
    std::string name;
    std::int64_t count = 0;
    std::vector<PlyProperty> properties;

    const PlyProperty& find_property (const std::string& target) const {
        for (const auto& i : properties) {
            if (i.name == target)
                return i;
        }
        detail::fail ("element " + name + " has no property with name: " + target);
    }

    // Only a float property gives floats.
    std::vector<float> property_values_float (const std::string& target) const {
        const PlyProperty& property = find_property (target);
        if (property.isList || property.type != Type::FLOAT32)
            coercion_failed (property, "float");
        return std::vector<float> (property.values.begin (), property.values.end ());
    }

    // Signed integers of 32 bits or fewer, widened with their sign.
    std::vector<std::int32_t> property_values_int (const std::string& target) const {
        const PlyProperty& property = find_property (target);
        const bool is_signed =
            property.type == Type::INT32 || property.type == Type::INT16 || property.type == Type::INT8;
        if (property.isList || !is_signed)
            coercion_failed (property, "int");
        std::vector<std::int32_t> ret;
        ret.reserve (property.values.size ());
        // The cast cannot overflow for parsed values: read_text has checked the range and
        // read_binary has taken no more than 32 bits.
        for (const double& i : property.values)
            ret.push_back (std::int32_t (i));
        return ret;
    }

private:
    [[noreturn]] static void coercion_failed (const PlyProperty& property, const std::string& wanted) {
        const std::string type_text =
            property.isList ? "list of " + detail::type_name (property.type) : detail::type_name (property.type);
        detail::fail ("property " + property.name + " of type " + type_text + " cannot be coerced to " + wanted);
    }
};

class PlyFile {
public:
    // Reads the whole file; with verbose set it prints the elements it found.
    explicit PlyFile (const std::string& filename, const bool& verbose = false) : mFile (filename) {
        std::ifstream in (filename, std::ios::binary);
        if (!in)
            detail::fail ("could not open file: " + filename);
        parse (read_whole (in, filename), verbose);
    }

    // The same for the bytes of the file named filename, read already by
    // the caller.
    PlyFile (const std::string& filename, const std::string_view& bytes, const bool& verbose = false)
        : mFile (filename) {
        parse (bytes, verbose);
    }

    // Returns a reference into the file object, so the PlyFile must outlive its use. With repeated
    // names the first element is found.
    PlyElement& getElement (const std::string& target) {
        for (auto& i : mElements) {
            if (i.name == target)
                return i;
        }
        detail::fail ("no element with name: " + target);
    }

private:
    void parse (const std::string_view& text, const bool& verbose) {
        // The header has to be read first: it fills mFormat and mElements, from which read_body
        // knows how to take the bytes apart.
        const std::size_t body_start = read_header (text);
        read_body (text.substr (body_start));
        if (verbose) {
            std::cout << "PLY file " << mFile << " (" << mFormat << ")\n";
            for (const auto& i : mElements)
                std::cout << "  element " << i.name << " " << i.count << "\n";
        }
    }

    // The whole file, read straight into the text up to the size the file
    // system gives, then in blocks for whatever follows (or when it gives
    // none, as for a pipe).
    static std::string read_whole (std::ifstream& in, const std::string& filename) {
        std::string ret;
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size (filename, error);
        if (!error && size > 0) {
            ret.resize (std::size_t (size));
            in.read (ret.data (), std::streamsize (size));
            ret.resize (std::size_t (in.gcount ()));
        }
        char block[1 << 16];
        // Reading exactly the announced size does not set the end-of-file state, so this loop
        // still runs once and finds the end. A short first read has set it, and the loop is
        // skipped.
        while (in) {
            in.read (block, sizeof (block));
            ret.append (block, std::size_t (in.gcount ()));
        }
        // The end of the file sets the fail bit as well, so only the bad bit tells a real read
        // error from a normal end.
        if (in.bad ())
            detail::fail ("could not read file: " + filename);
        return ret;
    }

    // The header ends after the line of "end_header"; returns where the body
    // begins.
    std::size_t read_header (const std::string_view& data) {
        std::size_t line_start = 0;
        bool has_format = false;
        bool ended = false;
        while (!ended) {
            const std::size_t line_end = data.find ('\n', line_start);
            if (line_end == std::string::npos)
                fail_header ("no end_header line");
            std::string_view line = data.substr (line_start, line_end - line_start);
            if (!line.empty () && line.back () == '\r')
                line.remove_suffix (1);
            const bool first = line_start == 0;
            line_start = line_end + 1;
            if (first) {
                if (line != "ply")
                    fail_header ("the file does not begin with \"ply\"");
                continue;
            }
            const auto words = detail::split_words (line);
            if (words.empty () || words[0] == "comment" || words[0] == "obj_info")
                continue;
            if (words[0] == "format") {
                // Three words are needed, as in "format ascii 1.0", but the version is not looked
                // at. A second format line is refused, so the body has one byte order.
                if (words.size () != 3 || has_format)
                    fail_header ("invalid format line");
                mFormat = std::string (words[1]);
                if (mFormat != "ascii" && mFormat != "binary_little_endian" && mFormat != "binary_big_endian")
                    fail_header ("unknown format: " + mFormat);
                has_format = true;
            } else if (words[0] == "element") {
                read_element (words);
            } else if (words[0] == "property") {
                read_property (words);
            } else if (words[0] == "end_header") {
                ended = true;
            } else {
                fail_header ("unknown header line: " + std::string (line));
            }
        }
        if (!has_format)
            fail_header ("no format line");
        // By now one past the newline of "end_header", so a binary body begins at its first byte,
        // even if that byte looks like a space.
        return line_start;
    }

    void read_element (const std::vector<std::string_view>& words) {
        if (words.size () != 3)
            fail_header ("invalid element line");
        std::int64_t count = 0;
        const auto parsed = std::from_chars (words[2].data (), words[2].data () + words[2].size (), count);
        if (parsed.ec != std::errc () || parsed.ptr != words[2].data () + words[2].size () || count < 0)
            fail_header ("invalid count of element " + std::string (words[1]));
        PlyElement element;
        element.name = std::string (words[1]);
        element.count = count;
        mElements.push_back (std::move (element));
    }

    void read_property (const std::vector<std::string_view>& words) {
        if (mElements.empty ())
            fail_header ("property before any element");
        PlyProperty property;
        // For "property list uchar int vertex_indices" countType becomes UINT8 and type INT32. A
        // list line has five words and a scalar three; other lengths are refused.
        if (words.size () == 5 && words[1] == "list") {
            property.isList = true;
            if (!detail::find_type (words[2], property.countType) || !detail::is_integer (property.countType))
                fail_header ("invalid list count type: " + std::string (words[2]));
            if (!detail::find_type (words[3], property.type))
                fail_header ("invalid type: " + std::string (words[3]));
            property.name = std::string (words[4]);
        } else if (words.size () == 3) {
            if (!detail::find_type (words[1], property.type))
                fail_header ("invalid type: " + std::string (words[1]));
            property.name = std::string (words[2]);
        } else {
            fail_header ("invalid property line");
        }
        // A property belongs to the element line last seen, and its place in the vector is its
        // place within each item of the body.
        mElements.back ().properties.push_back (std::move (property));
    }

    void read_body (const std::string_view& body) {
        // Two flags cover three formats: with neither set the body is big-endian, which holds
        // because read_header admits no other name.
        detail::BodyReader reader (mFile, body, mFormat == "ascii", mFormat == "binary_little_endian");
        for (auto& e : mElements) {
            // An item takes at least one byte, even one without properties.
            std::int64_t item_bytes = 0;
            // The smallest size of one item: a list counts only its length field, as it may be
            // empty. Three binary floats give 12, the same three in ASCII give 3, and a lone
            // binary list with a uchar count gives 1.
            for (const auto& p : e.properties)
                item_bytes += reader.width (p.isList ? p.countType : p.type);
            reader.check_room (e.count, item_bytes > 0 ? item_bytes : 1, "element " + e.name + " count");
            // An element without properties has nothing to read, however
            // many items it has.
            if (e.properties.empty ())
                continue;
            for (auto& p : e.properties) {
                // Bounded by the room check above: each scalar takes at least a byte per item, so
                // count is no larger than the bytes left.
                if (!p.isList)
                    p.values.reserve (std::size_t (e.count));
            }
            for (std::int64_t i = 0; i < e.count; i++) {
                for (auto& p : e.properties) {
                    if (!p.isList) {
                        p.values.push_back (reader.read (p.type));
                        continue;
                    }
                    const auto list_count = std::int64_t (reader.read (p.countType));
                    reader.check_room (list_count, reader.width (p.type), "list " + p.name + " count");
                    // The items are decoded and thrown away to move the reader on: a length of 3
                    // with int items passes 12 binary bytes. In ASCII, a malformed item still
                    // fails the file.
                    for (std::int64_t k = 0; k < list_count; k++)
                        reader.read (p.type);
                }
            }
        }
    }

    [[noreturn]] void fail_header (const std::string& problem) const { detail::fail (mFile + ": " + problem); }

    std::string mFile;
    std::string mFormat;
    std::vector<PlyElement> mElements;
};

} // namespace happly

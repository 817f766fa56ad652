// The number readers and writers. The input as text goes through
// text_to_int64, text_to_double and the JSON converters, with the C library
// as the oracle: a number that the readers accept reads as strtoll and strtod
// read it (correctly rounded), and a plain decimal in range is accepted. The
// first input bytes, taken as a double and an int64, are written by the byte
// writer and must come out as JSON numbers that read back the same way.

#include "fuzz_support.hpp"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <regex>

namespace {

using namespace fuzz_support;
using QOB::String;

bool same_double (const double& a, const double& b) {
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// [+-] digits, nothing else.
bool is_plain_integer (const std::string& text) {
    static const std::regex pattern ("[+-]?[0-9]+");
    return std::regex_match (text, pattern);
}

// [+-] digits [. digits] [(e|E) [+-] digits], with an exponent that fits 32
// bits as the readers require.
bool is_plain_decimal (const std::string& text) {
    static const std::regex pattern ("[+-]?[0-9]+(\\.[0-9]+)?([eE]([+-]?[0-9]+))?");
    std::smatch match;
    if (!std::regex_match (text, match, pattern))
        return false;
    if (!match[3].matched)
        return true;
    errno = 0;
    const long long exponent = std::strtoll (match[3].str ().c_str (), nullptr, 10);
    return errno == 0 && exponent >= INT32_MIN && exponent <= INT32_MAX;
}

void check_int64_reader (const std::string& text, const String<uint8>& value) {
    int64 parsed = 0;
    const bool accepted = runs_or_fails ([&] () { parsed = QOB::text_to_int64 (value); });
    int64 json_parsed = 0;
    check (runs_or_fails ([&] () { json_parsed = QOB::json_text_to_int64 (value); }) == accepted,
           "JSON integer acceptance");
    check (!accepted || json_parsed == parsed, "JSON integer value");
    errno = 0;
    char* end = nullptr;
    const long long expected = std::strtoll (text.c_str (), &end, 10);
    const bool in_range = errno == 0 && *end == 0 && expected != INT64_MIN;
    if (accepted)
        check (in_range && expected == parsed, "integer differs from strtoll: " + text);
    else if (is_plain_integer (text))
        check (!in_range, "integer refused: " + text);
}

void check_double_reader (const std::string& text, const String<uint8>& value) {
    double parsed = 0;
    const bool accepted = runs_or_fails ([&] () { parsed = QOB::text_to_double (value); });
    double json_parsed = 0;
    check (runs_or_fails ([&] () { json_parsed = QOB::json_text_to_double (value); }) == accepted,
           "JSON real acceptance");
    check (!accepted || same_double (json_parsed, parsed), "JSON real value");
    float float_parsed = 0;
    if (runs_or_fails ([&] () { float_parsed = QOB::json_text_to_float (value); }))
        check (accepted && (std::isnan (parsed) || float_parsed == float (parsed)), "float differs from the double");
    char* end = nullptr;
    const double expected = std::strtod (text.c_str (), &end);
    const bool whole = *end == 0 && !text.empty ();
    const std::size_t first_letter = text.find_first_not_of ("+-");
    const bool is_word = first_letter != std::string::npos && std::strchr ("iInN", text[first_letter]) != nullptr;
    if (accepted && is_word) {
        // "nan" reads as zero; an infinity keeps its sign.
        check (std::isinf (expected) ? same_double (parsed, expected) : parsed == 0, "inf or nan: " + text);
    } else if (accepted) {
        check (whole && same_double (parsed, expected), "real differs from strtod: " + text);
    } else if (is_plain_decimal (text)) {
        check (!std::isfinite (expected), "real refused: " + text);
    }
    bool parsed_bool = false;
    if (runs_or_fails ([&] () { parsed_bool = QOB::json_text_to_bool (value); }))
        check (text == (parsed_bool ? "true" : "false") || text == (parsed_bool ? "TRUE" : "FALSE"), "bool: " + text);
}

// What the byte writer wrote, as text.
template <class T>
std::string written (const T& value) {
    const auto buffer = QOB::SharedRef<QOB::Buffer<uint8, QOB::ARGC<-2>>>::make (int64 (64));
    QOB::TextWriter<uint8> writer (buffer);
    writer.write (value);
    const QOB::Buffer<uint8, QOB::ARGC<-4>> text = writer.raw ();
    return std::string (reinterpret_cast<const char*> (&text.get (0)), std::size_t (text.size ()));
}

// A JSON number; an exponent is signed only when it is negative.
bool is_json_number (const std::string& text) {
    static const std::regex pattern ("-?(0|[1-9][0-9]*)(\\.[0-9]*[1-9])?(e[+-][0-9]+)?");
    return std::regex_match (text, pattern);
}

void check_written_real (const double& value, const std::string& text) {
    if (!std::isfinite (value)) {
        check (text == "null", "non-finite written as " + text);
        return;
    }
    check (is_json_number (text), "not a JSON number: " + text);
    double read_back = 0;
    check (runs_or_fails ([&] () { read_back = QOB::text_to_double (string_of<uint8> (text)); }),
           "unreadable: " + text);
    check (same_double (read_back, std::strtod (text.c_str (), nullptr)), "reads back wrongly: " + text);
}

void check_writers (const uint8_t* data, const std::size_t& size) {
    if (size < 16)
        return;
    double real;
    int64 integer;
    std::memcpy (&real, data, sizeof (real));
    std::memcpy (&integer, data + 8, sizeof (integer));
    check_written_real (real, written (real));
    check_written_real (double (float (real)), written (float (real)));
    const std::string text = written (integer);
    int64 read_back = 0;
    const bool accepted = runs_or_fails ([&] () { read_back = QOB::text_to_int64 (string_of<uint8> (text)); });
    // The most negative value has no positive twin, so it cannot be read.
    check (integer == INT64_MIN ? !accepted : accepted && read_back == integer, "integer reads back wrongly: " + text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    const std::string_view input (reinterpret_cast<const char*> (data), size);
    // The readers see the text up to its first zero byte, as the C library.
    const std::string text (input.substr (0, input.find ('\0')));
    const String<uint8> value = string_of<uint8> (input);
    check_int64_reader (text, value);
    check_double_reader (text, value);
    check_writers (data, size);
    return 0;
}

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
    static const std::regex r1x ("[+-]?[0-9]+");
    return std::regex_match (text, r1x);
}

// [+-] digits [. digits] [(e|E) [+-] digits], with an exponent that fits 32
// bits as the readers require.
bool is_plain_decimal (const std::string& text) {
    static const std::regex r1x ("[+-]?[0-9]+(\\.[0-9]+)?([eE]([+-]?[0-9]+))?");
    std::smatch r2x;
    if (!std::regex_match (text, r2x, r1x))
        return false;
    if (!r2x[3].matched)
        return true;
    errno = 0;
    const long long r3x = std::strtoll (r2x[3].str ().c_str (), nullptr, 10);
    return errno == 0 && r3x >= INT32_MIN && r3x <= INT32_MAX;
}

void check_int64_reader (const std::string& text, const String<uint8>& value) {
    int64 r1x = 0;
    const bool r2x = runs_or_fails ([&] () { r1x = QOB::text_to_int64 (value); });
    int64 r3x = 0;
    check (runs_or_fails ([&] () { r3x = QOB::json_text_to_int64 (value); }) == r2x, "JSON integer acceptance");
    check (!r2x || r3x == r1x, "JSON integer value");
    errno = 0;
    char* r4x = nullptr;
    const long long r5x = std::strtoll (text.c_str (), &r4x, 10);
    const bool r6x = errno == 0 && *r4x == 0 && r5x != INT64_MIN;
    if (r2x)
        check (r6x && r5x == r1x, "integer differs from strtoll: " + text);
    else if (is_plain_integer (text))
        check (!r6x, "integer refused: " + text);
}

void check_double_reader (const std::string& text, const String<uint8>& value) {
    double r1x = 0;
    const bool r2x = runs_or_fails ([&] () { r1x = QOB::text_to_double (value); });
    double r3x = 0;
    check (runs_or_fails ([&] () { r3x = QOB::json_text_to_double (value); }) == r2x, "JSON real acceptance");
    check (!r2x || same_double (r3x, r1x), "JSON real value");
    float r4x = 0;
    if (runs_or_fails ([&] () { r4x = QOB::json_text_to_float (value); }))
        check (r2x && (std::isnan (r1x) || r4x == float (r1x)), "float differs from the double");
    char* r5x = nullptr;
    const double r6x = std::strtod (text.c_str (), &r5x);
    const bool r7x = *r5x == 0 && !text.empty ();
    const std::size_t r8x = text.find_first_not_of ("+-");
    const bool r9x = r8x != std::string::npos && std::strchr ("iInN", text[r8x]) != nullptr;
    if (r2x && r9x) {
        // "nan" reads as zero; an infinity keeps its sign.
        check (std::isinf (r6x) ? same_double (r1x, r6x) : r1x == 0, "inf or nan: " + text);
    } else if (r2x) {
        check (r7x && same_double (r1x, r6x), "real differs from strtod: " + text);
    } else if (is_plain_decimal (text)) {
        check (!std::isfinite (r6x), "real refused: " + text);
    }
    bool r10x = false;
    if (runs_or_fails ([&] () { r10x = QOB::json_text_to_bool (value); }))
        check (text == (r10x ? "true" : "false") || text == (r10x ? "TRUE" : "FALSE"), "bool: " + text);
}

// What the byte writer wrote, as text.
template <class T>
std::string written (const T& value) {
    const auto r1x = QOB::SharedRef<QOB::Buffer<uint8, QOB::ARGC<-2>>>::make (int64 (64));
    QOB::TextWriter<uint8> r2x (r1x);
    r2x.write (value);
    const QOB::Buffer<uint8, QOB::ARGC<-4>> r3x = r2x.raw ();
    return std::string (reinterpret_cast<const char*> (&r3x.get (0)), std::size_t (r3x.size ()));
}

// A JSON number; an exponent is signed only when it is negative.
bool is_json_number (const std::string& text) {
    static const std::regex r1x ("-?(0|[1-9][0-9]*)(\\.[0-9]*[1-9])?(e[+-][0-9]+)?");
    return std::regex_match (text, r1x);
}

void check_written_real (const double& value, const std::string& text) {
    if (!std::isfinite (value)) {
        check (text == "null", "non-finite written as " + text);
        return;
    }
    check (is_json_number (text), "not a JSON number: " + text);
    double r1x = 0;
    check (runs_or_fails ([&] () { r1x = QOB::text_to_double (string_of<uint8> (text)); }), "unreadable: " + text);
    check (same_double (r1x, std::strtod (text.c_str (), nullptr)), "reads back wrongly: " + text);
}

void check_writers (const uint8_t* data, const std::size_t& size) {
    if (size < 16)
        return;
    double r1x;
    int64 r2x;
    std::memcpy (&r1x, data, sizeof (r1x));
    std::memcpy (&r2x, data + 8, sizeof (r2x));
    check_written_real (r1x, written (r1x));
    check_written_real (double (float (r1x)), written (float (r1x)));
    const std::string r3x = written (r2x);
    int64 r4x = 0;
    const bool r5x = runs_or_fails ([&] () { r4x = QOB::text_to_int64 (string_of<uint8> (r3x)); });
    // The most negative value has no positive twin, so it cannot be read.
    check (r2x == INT64_MIN ? !r5x : r5x && r4x == r2x, "integer reads back wrongly: " + r3x);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size) {
    const std::string_view r1x (reinterpret_cast<const char*> (data), size);
    // The readers see the text up to its first zero byte, as the C library.
    const std::string r2x (r1x.substr (0, r1x.find ('\0')));
    const String<uint8> r3x = string_of<uint8> (r1x);
    check_int64_reader (r2x, r3x);
    check_double_reader (r2x, r3x);
    check_writers (data, size);
    return 0;
}

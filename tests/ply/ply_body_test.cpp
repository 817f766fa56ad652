// PlyReader bodies: ASCII layouts and value rules, binary values of every type
// in both byte orders, the end of the body, counts checked against the data
// that is there, and the typed queries.

#include "ply_support.hpp"

#include <cmath>
#include <functional>
#include <limits>

using namespace ply_test;
using ZORV::PlyReader;

namespace {

// The header it builds always declares one element `v` with one item, so body has to hold one row
// of values. Each property line must bring its own line feed, because `end_header` is appended
// straight after the last of them.
std::string ascii (const std::string& properties, const std::string& body) {
    return "ply\nformat ascii 1.0\nelement v 1\n" + properties + "end_header\n" + body;
}

// The caller supplies the element lines with their counts, and body goes in raw behind the line
// feed of `end_header`. The flag only picks the format word: body must already be encoded in the
// same byte order.
std::string binary (const bool& little, const std::string& elements, const std::string& body) {
    return std::string ("ply\nformat ") + (little ? "binary_little_endian" : "binary_big_endian") + " 1.0\n" +
           elements + "end_header\n" + body;
}

// Built from a length, since a string literal of zero bytes would convert to an empty string.
std::string zeros (const std::size_t& n) {
    return std::string (n, '\0');
}

} // namespace

class PlyBody : public PlyFileTest {};

TEST_F (PlyBody, AsciiLayoutsGiveTheSameValues) {
    // Nine numbers fill this header: two rows of `v` (1.5 -2 and 3 4), then one row of `f` made of
    // the count 3, the items 5 6 7 and the scalar 8.
    const std::string header = "ply\nformat ascii 1.0\nelement v 2\nproperty float x\nproperty int y\n"
                               "element f 1\nproperty list uchar int i\nproperty uchar c\nend_header\n";
    // The same nine numbers under different separators. Line ends carry no meaning, tabs, vertical
    // tabs, form feeds and even a backspace separate values, and in `1.5-2` the sign alone ends
    // the first number and starts the second.
    const std::string bodies[] = {
        "1.5 -2 3 4 3 5 6 7 8",
        "1.5\n-2\n3\n4\n3\n5\n6\n7\n8\n",
        "\t1.5\t-2\r\n3\v4\f3 \t 5\n\n6\b7 8 \n\t\n",
        "1.5-2 3 4 3 5 6 7 8",
    };
    for (const auto& b : bodies) {
        const auto r = open (header + b);
        EXPECT_EQ (r.get_value (0, 0, 0), 1.5) << b;
        EXPECT_EQ (r.get_index (0, 0, 1), -2) << b;
        EXPECT_EQ (r.get_value (0, 1, 0), 3.0) << b;
        EXPECT_EQ (r.get_index (0, 1, 1), 4) << b;
        const auto& list = r.get_index_list (1, 0, 0);
        // An assertion that ends the test, so that a list of the wrong size is not indexed below.
        ASSERT_EQ (list.size (), 3) << b;
        EXPECT_EQ (list[0], 5);
        EXPECT_EQ (list[2], 7);
        EXPECT_EQ (r.get_byte (1, 0, 1), 8u) << b;
    }
}

TEST_F (PlyBody, AsciiValueRules) {
    // Limits are probed one step past the edge: 2147483648 is one above the largest 32-bit integer
    // and fails for `int`, yet passes for `int64`. 1e39 exceeds single precision, whose maximum is
    // about 3.4e38, while an infinity is let through. Signs are checked per unsigned type, with a
    // condition of its own for each scalar and list item type.
    const struct {
        const char* what;
        std::string property;
        std::string body;
        // The text of the reader's check that must fail, compared verbatim, so renaming a variable
        // inside such a check breaks the row. An empty string means the file must be read without
        // failure.
        std::string condition;
    } cases[] = {
        {"trailing white space", "property int x\n", "1 \r\n\t \n", ""},
        {"text after the last value", "property int x\n", "1 2\n", "rbx == r1x.varify_ending_item ()"},
        {"a zero byte ends the text", "property int x\n", std::string ("1\0garbage", 9), ""},
        {"missing value", "property int x\nproperty int y\n", "1\n", "r1x.varify_number_item (top)"},
        {"integer without a digit", "property int x\n", "-a\n", "r1x.varify_number_item (top)"},
        {"int above 32 bits", "property int x\n", "2147483648\n", "r1x >= VAR32_MIN && r1x <= VAR32_MAX"},
        {"int below 32 bits", "property int x\n", "-2147483649\n", "r1x >= VAR32_MIN && r1x <= VAR32_MAX"},
        {"int64 of the same value", "property int64 x\n", "2147483648\n", ""},
        {"int64 beyond its range", "property int64 x\n", "9223372036854775808\n", "data <= r2x"},
        {"float beyond single precision", "property float x\n", "1e39\n", "r1x >= VAL32_MIN && r1x <= VAL32_MAX"},
        {"float list item beyond single precision", "property list uchar float x\n", "1 -1e39\n",
         "r1x >= VAL32_MIN && r1x <= VAL32_MAX"},
        {"float infinity", "property float x\n", "-inf\n", ""},
        {"double beyond single precision", "property double x\n", "1e39\n", ""},
        {"malformed real", "property double x\n", "1.\n", "r1x.varify_number_item (top)"},
        {"negative uchar", "property uchar x\n", "-1\n", "r9x >= 0"},
        {"negative uint16", "property uint16 x\n", "-1\n", "r10x >= 0"},
        {"negative uint32", "property uint32 x\n", "-1\n", "r11x >= 0"},
        {"negative uint64", "property uint64 x\n", "-1\n", "r12x >= 0"},
        {"negative uchar count", "property list uchar int x\n", "-1\n", "r9x >= 0"},
        {"negative uchar item", "property list uchar uchar x\n", "1 -1\n", "r18x >= 0"},
        {"negative uint16 item", "property list uchar uint16 x\n", "1 -1\n", "r19x >= 0"},
        {"negative uint32 item", "property list uchar uint32 x\n", "1 -1\n", "r20x >= 0"},
        {"negative uint64 item", "property list uchar uint64 x\n", "1 -1\n", "r21x >= 0"},
        {"negative int count", "property list int int x\n", "-1\n", "len > 0"},
        {"int count above 32 bits", "property list int int x\n", "4294967296\n",
         "r1x >= VAR32_MIN && r1x <= VAR32_MAX"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (read_failure (ascii (c.property, c.body)), c.condition) << c.what;
}

TEST_F (PlyBody, AsciiValuesAreStoredByTheirType) {
    // Read in property order, the body gives one value to each of the five scalars, then the count
    // 0 for the empty list `e`, then the count 2 with the items -0 and 1e-3 for `l`.
    const auto r = open (ascii ("property float f\nproperty double d\nproperty uchar u\nproperty float i\n"
                                "property uint64 w\nproperty list uchar int e\nproperty list uint16 double l\n",
                                "0.1 0.1 300 inf 9223372036854775807 0 2 -0 1e-3\n"));
    // The `float` property rounds 0.1 to the nearest single-precision value before widening it,
    // while the `double` property keeps 0.1 itself. Exact comparison is intended, as a tolerance
    // would hide the difference.
    EXPECT_EQ (r.get_value (0, 0, 0), 0.100000001490116119384765625);
    EXPECT_EQ (r.get_value (0, 0, 1), 0.1);
    // The text value is not narrowed to the declared width: 300 in a `uchar` property stays 300
    // and does not wrap to 44.
    EXPECT_EQ (r.get_byte (0, 0, 2), 300u);
    EXPECT_EQ (r.get_value (0, 0, 3), std::numeric_limits<double>::infinity ());
    EXPECT_EQ (r.get_byte (0, 0, 4), 9223372036854775807u);
    EXPECT_EQ (r.get_index_list (0, 0, 5).size (), 0);
    const auto& l = r.get_value_list (0, 0, 6);
    ASSERT_EQ (l.size (), 2);
    // Negative zero compares equal to 0.0, so only the sign bit shows that the minus sign
    // survived.
    EXPECT_TRUE (l[0] == 0.0 && std::signbit (l[0]));
    EXPECT_EQ (l[1], 1e-3);
}

TEST_F (PlyBody, BinaryValuesOfEveryTypeInBothByteOrders) {
    // All eight scalar types come first, then lists with three different count types. The scalars
    // take 39 bytes, list `i` 9, list `j` 4 plus 2 per item and list `k` 12, so row 0 has 64 bytes
    // and row 1 has 66. The element `none` has no items and takes no bytes.
    const std::string elements = "element v 2\nproperty float a\nproperty double b\nproperty int c\n"
                                 "property int64 d\nproperty uchar e\nproperty uint16 f\nproperty uint32 g\n"
                                 "property uint64 h\nproperty list uchar float i\nproperty list uint32 uint16 j\n"
                                 "property list int64 int k\nelement none 0\nproperty double z\n";
    for (const bool little : {true, false}) {
        // The type of the argument decides how many bytes are written, which is why the calls
        // below cast: a plain `int` for a `uchar` property would add three bytes and shift
        // everything after it.
        const auto enc = [&] (const auto& value) { return bytes (value, little); };
        std::string body;
        for (int n = 0; n < 2; n++) {
            body += enc (1.5f + float (n)) + enc (-2.25) + enc (std::int32_t (-7)) + enc (-(std::int64_t (1) << 40));
            body += enc (uint8 (200)) + enc (QOB::uint16 (65000)) + enc (QOB::uint32 (4000000000u));
            // Above 2^63, so the value would turn negative if it passed through a signed 64-bit
            // integer on its way.
            body += enc ((QOB::uint64 (1) << 63) + 5);
            body += enc (uint8 (2)) + enc (0.5f) + enc (-1.0f);
            // List `j` has n items: none in row 0, one in row 1. An empty list thus sits in front
            // of further data, and the rows differ in length.
            body += enc (QOB::uint32 (n)) + (n == 1 ? enc (QOB::uint16 (65535)) : "");
            // The smallest 32-bit integer is written as a subtraction because 2147483648 does not
            // fit an `int` literal.
            body += enc (std::int64_t (1)) + enc (std::int32_t (-2147483647 - 1));
        }
        const auto r = open (binary (little, elements, body));
        for (int64 n = 0; n < 2; n++) {
            EXPECT_EQ (r.get_value (0, n, 0), 1.5 + double (n)) << little;
            EXPECT_EQ (r.get_value (0, n, 1), -2.25);
            EXPECT_EQ (r.get_index (0, n, 2), -7);
            EXPECT_EQ (r.get_index (0, n, 3), -(int64 (1) << 40));
            EXPECT_EQ (r.get_byte (0, n, 4), 200u);
            EXPECT_EQ (r.get_byte (0, n, 5), 65000u);
            EXPECT_EQ (r.get_byte (0, n, 6), 4000000000u);
            EXPECT_EQ (r.get_byte (0, n, 7), (QOB::uint64 (1) << 63) + 5);
            const auto& i = r.get_value_list (0, n, 8);
            ASSERT_EQ (i.size (), 2);
            EXPECT_EQ (i[0], 0.5);
            EXPECT_EQ (i[1], -1.0);
            EXPECT_EQ (r.get_byte_list (0, n, 9).size (), n);
            const auto& k = r.get_index_list (0, n, 10);
            ASSERT_EQ (k.size (), 1);
            EXPECT_EQ (k[0], -2147483648LL);
        }
        // Checked outside the loop because row 0 has no item to index. 65535 also shows that
        // 16-bit items are widened without a sign.
        EXPECT_EQ (r.get_byte_list (0, 1, 9)[0], 65535u);
        EXPECT_EQ (r.element_size (1), 0);
    }
}

TEST_F (PlyBody, BinaryByteOrderFollowsTheFormat) {
    const std::string elements = "element v 1\nproperty int x\n";
    // The explicit length keeps the zero bytes, at which a plain literal would stop. The bytes 01
    // 00 00 00 are 1 when the least significant comes first and 0x01000000, or 16777216, when the
    // most significant does.
    const std::string body = std::string ("\x01\0\0\0", 4);
    EXPECT_EQ (open (binary (true, elements, body)).get_index (0, 0, 0), 1);
    EXPECT_EQ (open (binary (false, elements, body)).get_index (0, 0, 0), 16777216);
}

TEST_F (PlyBody, BinaryEndAndShortBodies) {
    const std::string elements = "element v 2\nproperty int x\nproperty list uchar uint16 l\n";
    // Item 0: 4 + 1 + 2 bytes; item 1: 4 + 1 bytes.
    const std::string whole =
        le (std::int32_t (3)) + le (uint8 (1)) + le (QOB::uint16 (9)) + le (std::int32_t (4)) + le (uint8 (0));
    // The whole body has 12 bytes, and a row takes at least 5: the int and the count byte. Six
    // bytes hold one such row, so the count of two is refused up front. Ten and eleven bytes pass
    // that test, and the read then fails in the int at offset 7 or at the missing count byte at
    // offset 11.
    const struct {
        const char* what;
        std::string body;
        std::string condition;
    } cases[] = {
        {"exact", whole, ""},
        {"zero bytes after the last value", whole + zeros (5), ""},
        {"a non-zero byte after the last value", whole + zeros (2) + "\x01", "rbx == r1x.varify_ending_item ()"},
        {"cut inside the last value", whole.substr (0, 11), "mRead + value_bytes <= mSize"},
        {"cut inside the second item's int", whole.substr (0, 10), "mRead + value_bytes <= mSize"},
        {"too short for two items", whole.substr (0, 6), "count <= room / width"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (read_failure (binary (true, elements, c.body)), c.condition) << c.what;
    // Accepted padding must not disturb the values: the second row's int is still found right
    // behind the first row's list item.
    EXPECT_EQ (open (binary (true, elements, whole + zeros (3))).get_index (0, 1, 0), 4);
}

// Counts that size an allocation are held against the bytes of the body
// before anything of that size is made.
TEST_F (PlyBody, OversizedCountsAreRefused) {
    // Far more items than any body here could hold; it is text because it is pasted into the
    // headers.
    const std::string huge = "1000000000000000";
    // The limit is the room still left, divided by the least size of one item. For the second
    // element, 8 of 12 bytes are already used, so 4 / 4 = 1 is below its count of 2, though the
    // full 12 bytes would have allowed it. Three bytes behind a list count of 2 give 3 / 2 = 1
    // `uint16` item. A `uint64` count of all one bits arrives as -1 and fails the sign check
    // instead.
    const struct {
        const char* what;
        std::string text;
        std::string condition;
    } cases[] = {
        {"binary element count", binary (true, "element v " + huge + "\nproperty float x\n", le (1.0f)),
         "count <= room / width"},
        {"binary count of the second element",
         binary (true, "element v 1\nproperty double x\nelement w 2\nproperty int y\n", le (1.0) + le (1)),
         "count <= room / width"},
        {"ASCII element count", "ply\nformat ascii 1.0\nelement v " + huge + "\nproperty float x\nend_header\n1\n",
         "count <= room / width"},
        {"element without properties", "ply\nformat ascii 1.0\nelement v " + huge + "\nend_header\n\n",
         "count <= room / width"},
        {"binary list count", binary (false, "element f 1\nproperty list uint32 int i\n", be (0XFFFFFFFFu) + be (7)),
         "count <= room / width"},
        {"binary list count that exceeds by one",
         binary (true, "element f 1\nproperty list uchar uint16 i\n", le (uint8 (2)) + le (QOB::uint16 (1)) + "\x01"),
         "count <= room / width"},
        {"ASCII list count", ascii ("property list uint32 int i\n", "1000000 1 2 3\n"), "count <= room / width"},
        {"binary count that reads as negative",
         binary (true, "element f 1\nproperty list uint64 int i\n", le (~QOB::uint64 (0)) + zeros (8)), "len > 0"},
        {"counts that just fit", binary (true, "element v 2\nproperty int x\n", le (1) + le (2)), ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ (read_failure (c.text), c.condition) << c.what;
}

TEST_F (PlyBody, QueriesCheckIndicesThenKinds) {
    // Row 0 is 1, 2.5, 3 and three lists of one item each: 4, 5.5 and 6. Row 1 is 7, 8, 9 and
    // three empty lists. Element `e` exists but has no items, so even its item 0 is out of range.
    const auto r = open ("ply\nformat ascii 1.0\nelement v 2\nproperty int i\nproperty float f\nproperty uchar u\n"
                         "property list uchar int li\nproperty list uchar float lf\nproperty list uchar uint32 lu\n"
                         "element e 0\nproperty int i\nend_header\n"
                         "1 2.5 3 1 4 1 5.5 1 6\n7 8 9 0 0 0\n");
    EXPECT_EQ (r.get_index (0, 1, 0), 7);
    EXPECT_EQ (r.get_value (0, 1, 1), 8.0);
    EXPECT_EQ (r.get_byte (0, 1, 2), 9u);
    EXPECT_EQ (r.get_index_list (0, 0, 3)[0], 4);
    EXPECT_EQ (r.get_value_list (0, 0, 4)[0], 5.5);
    EXPECT_EQ (r.get_byte_list (0, 0, 5)[0], 6u);
    // Element, property and item indices fail with the same condition text, so only the labels
    // tell these rows apart.
    const std::string range = "index >= 0 && index < size ()";
    // The element and property indices are needed to look up the kind, and the item index is
    // tested last. Asking for a `float` value at item 9 of an `int` property therefore reports the
    // wrong kind, not the bad index.
    const struct {
        const char* what;
        std::function<void ()> query;
        std::string condition;
    } cases[] = {
        {"value of an int", [&] () { r.get_value (0, 0, 0); },
         "mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_VALUE"},
        {"index of a list", [&] () { r.get_index (0, 0, 3); },
         "mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_INDEX"},
        {"byte of an int", [&] () { r.get_byte (0, 0, 0); },
         "mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_BYTE"},
        {"value list of an int list", [&] () { r.get_value_list (0, 0, 3); },
         "mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_VALUE_LIST"},
        {"index list of a float list", [&] () { r.get_index_list (0, 0, 4); },
         "mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_INDEX_LIST"},
        {"byte list of a byte", [&] () { r.get_byte_list (0, 0, 2); },
         "mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_BYTE_LIST"},
        {"kind before item", [&] () { r.get_value (0, 9, 0); },
         "mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_VALUE"},
        {"element below", [&] () { r.get_index (-1, 0, 0); }, range},
        {"element above", [&] () { r.get_index (2, 0, 0); }, range},
        {"property above", [&] () { r.get_index (0, 0, 6); }, range},
        {"item above", [&] () { r.get_index (0, 2, 0); }, range},
        {"item below", [&] () { r.get_index_list (0, -1, 3); }, range},
        {"item of an element without items", [&] () { r.get_index (1, 0, 0); }, range},
    };
    for (const auto& c : cases)
        EXPECT_EQ (failed_condition (c.query), c.condition) << c.what;
    // A failed query leaves the reader usable.
    EXPECT_EQ (r.get_index (0, 0, 0), 1);
}

TEST_F (PlyBody, HandlesShareOneReader) {
    const std::string path = write (ascii ("property double x\n", "0.25\n"));
    PlyReader a = PlyReader (path_of (path));
    // The address is kept because equal values alone would not prove that two handles use the same
    // storage.
    const double* value = &a.get_value (0, 0, 0);
    PlyReader b = a;
    EXPECT_EQ (&b.get_value (0, 0, 0), value);
    // Moving leaves `a` empty, so its next query fails, while `b` and `c` keep the reader alive
    // and the pointer taken through `a` stays valid.
    PlyReader c = std::move (a);
    EXPECT_EQ (*value, 0.25);
    EXPECT_EQ (failed_condition ([&] () { a.find_element (name ("v")); }), "pointer.exist ()");
    EXPECT_EQ (failed_condition ([&] () { PlyReader::check_avaliable (QOB::StrongRef<PlyReader::Abstract> ()); }),
               "pointer.exist ()");
    EXPECT_EQ (c.find_element (name ("v")), 0);
}

// Rows of a scalar, a list and a scalar after it, in both byte orders: rows
// that fit are copied whole, a row cut short fails at the value that runs
// over, wherever in the row the cut falls.
TEST_F (PlyBody, BinaryRowsAroundListsInBothByteOrders) {
    const std::string elements = "element v 3\nproperty int a\nproperty list uchar uint16 l\nproperty float b\n";
    for (const bool little : {true, false}) {
        const auto enc = [&] (const auto& value) { return bytes (value, little); };
        // Only the middle row has items, so a row with a long list is both preceded and followed
        // by rows of the least size.
        const int lengths[3] = {0, 8, 0};
        std::string body;
        for (int n = 0; n < 3; n++) {
            body += enc (std::int32_t (-1 - n)) + enc (uint8 (lengths[n]));
            // The two bytes of each item differ, so a missed swap shows: 0x0102 would come back as
            // 0x0201.
            for (int k = 0; k < lengths[n]; k++)
                body += enc (QOB::uint16 (0X0102 + k));
            body += enc (0.5f * float (n));
        }
        const auto r = open (binary (little, elements, body));
        for (int64 n = 0; n < 3; n++) {
            EXPECT_EQ (r.get_index (0, n, 0), -1 - n) << little;
            const auto& l = r.get_byte_list (0, n, 1);
            ASSERT_EQ (l.size (), lengths[n]) << little;
            for (int64 k = 0; k < lengths[n]; k++)
                EXPECT_EQ (l[k], QOB::uint64 (0X0102 + k)) << little;
            // The float lies behind the list, so it is right only if the reader advanced by
            // exactly the size of the items. Multiples of 0.5 are exact in single precision and
            // can be compared directly.
            EXPECT_EQ (r.get_value (0, n, 2), 0.5 * double (n)) << little;
        }
        // Rows of 9, 25 and 9 bytes; any cut keeps the 27 bytes that three
        // rows take at the least. Row 1: items at 14, float at 30; row 2: int
        // at 34, count at 38, float at 39.
        const struct {
            const char* what;
            // Number of leading bytes that stay. With 27, the items of row 1 start at 14 and have
            // 13 bytes left; 13 / 2 = 6 is less than the count of 8, so the count is refused
            // before an item is read. The later cuts leave all items intact and fail on a single
            // value.
            std::size_t keep;
            std::string condition;
        } cases[] = {
            {"inside the items", 27, "count <= room / width"},
            {"inside the float after the list", 31, "mRead + value_bytes <= mSize"},
            {"inside the last row's int", 36, "mRead + value_bytes <= mSize"},
            {"before the last row's count", 38, "mRead + value_bytes <= mSize"},
            {"inside the last row's float", 41, "mRead + value_bytes <= mSize"},
            {"whole", 43, ""},
        };
        for (const auto& c : cases)
            EXPECT_EQ (read_failure (binary (little, elements, body.substr (0, c.keep))), c.condition)
                << c.what << " " << little;
    }
}

// Lists far longer than the first guess of their item block: the block
// grows while the lists read so far keep their items.
TEST_F (PlyBody, LongListsKeepTheirItems) {
    const int64 lists = 3;
    // Must stay at 1000 or below for n * 1000 + k to be unique across lists: list 1 ends at 1199
    // and list 2 starts at 2000, so an item from the wrong list is noticed.
    const int64 items = 200;
    std::string body;
    for (int64 n = 0; n < lists; n++) {
        body += le (QOB::uint32 (items));
        for (int64 k = 0; k < items; k++)
            body += le (std::int32_t (n * 1000 + k));
    }
    const auto r = open (binary (true, "element f " + std::to_string (lists) + "\nproperty list uint32 int i\n", body));
    // Runs after the whole file has been read, so earlier lists are checked after later ones have
    // been added.
    for (int64 n = 0; n < lists; n++) {
        const auto& l = r.get_index_list (0, n, 0);
        ASSERT_EQ (l.size (), items);
        EXPECT_EQ (l[0], n * 1000);
        EXPECT_EQ (l[items - 1], n * 1000 + items - 1);
        // A copy owns its items.
        QOB::Array<int64> copy = l;
        // `l` refers to the reader's own list, so a different address shows that the copy has
        // separate storage. The last item shows that it was filled to the end.
        EXPECT_NE (&copy[0], &l[0]);
        EXPECT_EQ (copy[items - 1], l[items - 1]);
    }
}

// happly: the columns the mesh step reads ("x" .. "nz" as floats, "cam" as
// ints) from ASCII and binary files, and its "PLY parser: " errors.

#include "happly/happly.hpp"
#include "ply_support.hpp"

using namespace ply_test;

namespace {

// The text of the runtime error that f raised, or "" when it raised none.
template <class F>
std::string error_of (F&& f) {
    // An exception of another type, such as std::bad_alloc, is not caught here and fails the test
    // that called. A huge count must therefore be refused by the parser itself and not by a failed
    // allocation.
    try {
        f ();
    } catch (const std::runtime_error& e) {
        return e.what ();
    }
    return "";
}

bool begins (const std::string& text, const std::string& head) {
    // With 0 as the last position to try, rfind can match at the very start and nowhere else, so
    // the rest of a long text is not searched.
    return text.rfind (head, 0) == 0;
}

// The "cam" property is missing here because its type varies; header adds it behind these six,
// which makes it the last value of each vertex.
const char* const VERTEX_HEADER = "element vertex 2\nproperty float x\nproperty float y\nproperty float z\n"
                                  "property float nx\nproperty float ny\nproperty float nz\n";

std::string header (const std::string& format, const std::string& cam_type) {
    // The face element with its list follows the vertices so that the parser also has to get
    // through data of variable length. The bodies must keep this order: two vertices of seven
    // values, then one face.
    return "ply\nformat " + format + " 1.0\ncomment written by a test\n" + VERTEX_HEADER + "property " + cam_type +
           " cam\nelement face 1\nproperty list uchar int vertex_indices\nend_header\n";
}

} // namespace

// The ASCII body and binary_file hold the same two vertices and one face, so expect_columns can
// check them all. A change to a value in one place must be made in all three.
class Happly : public PlyFileTest {
protected:
    // Checks the columns that every fixture below holds.
    static void expect_columns (happly::PlyFile& file, const std::string& what) {
        happly::PlyElement& v = file.getElement ("vertex");
        EXPECT_EQ (v.count, 2) << what;
        const char* names[] = {"x", "y", "z", "nx", "ny", "nz"};
        // Column k holds 0.5 + k for the first vertex and -0.25 * k for the second, so "nz" (k =
        // 5) is 5.5 and -1.25. Floats hold all these values exactly, so they can be compared
        // without a tolerance, and the -0 of column "x" equals 0.
        for (int k = 0; k < 6; k++) {
            const auto column = v.property_values_float (names[k]);
            ASSERT_EQ (column.size (), 2u) << what;
            EXPECT_EQ (column[0], 0.5f + float (k)) << what << names[k];
            EXPECT_EQ (column[1], -0.25f * float (k)) << what << names[k];
        }
        const auto cam = v.property_values_int ("cam");
        ASSERT_EQ (cam.size (), 2u) << what;
        EXPECT_EQ (cam[0], 3) << what;
        // The negative value shows whether the sign survives when a narrower type, short or char,
        // is widened to int.
        EXPECT_EQ (cam[1], -1) << what;
        EXPECT_EQ (file.getElement ("face").count, 1) << what;
    }

    // The two cam values come already encoded, since their width depends on cam_type. With "int" a
    // vertex is 6 * 4 + 4 = 28 bytes, with "char" 25. A parser that took the wrong width would
    // read the second vertex from the wrong place.
    std::string binary_file (const bool& little, const std::string& cam_type, const std::string& cam0,
                             const std::string& cam1) {
        const auto enc = [&] (const auto& value) { return bytes (value, little); };
        std::string body;
        for (int k = 0; k < 6; k++)
            body += enc (0.5f + float (k));
        body += cam0;
        for (int k = 0; k < 6; k++)
            body += enc (-0.25f * float (k));
        // The face's list is its length in one byte, as the header's "uchar" says, then three
        // indices of four bytes: 13 bytes in all.
        body += cam1 + enc (uint8 (3)) + enc (std::int32_t (0)) + enc (std::int32_t (1)) + enc (std::int32_t (2));
        return write (header (little ? "binary_little_endian" : "binary_big_endian", cam_type) + body);
    }
};

TEST_F (Happly, ReadsAsciiColumns) {
    const std::string body = "0.5 1.5 2.5 3.5 4.5 5.5 3\n-0 -0.25 -0.5 -0.75 -1 -1.25 -1\n3 0 1 2\n";
    happly::PlyFile file (write (header ("ascii", "int") + body), false);
    expect_columns (file, "ascii");
}

TEST_F (Happly, ReadsBinaryColumnsOfEachCamWidth) {
    for (const bool little : {true, false}) {
        const auto enc = [&] (const auto& value) { return bytes (value, little); };
        // The table is built anew for each byte order because the encoded cam values depend on it.
        // "int" and "int32" are two names for one type and carry the same bytes.
        const struct {
            const char* type;
            std::string cam0;
            std::string cam1;
        } cams[] = {
            {"int", enc (std::int32_t (3)), enc (std::int32_t (-1))},
            {"int32", enc (std::int32_t (3)), enc (std::int32_t (-1))},
            {"short", enc (std::int16_t (3)), enc (std::int16_t (-1))},
            {"char", enc (std::int8_t (3)), enc (std::int8_t (-1))},
        };
        for (const auto& c : cams) {
            happly::PlyFile file (binary_file (little, c.type, c.cam0, c.cam1), false);
            expect_columns (file, std::string (c.type) + (little ? " little" : " big"));
        }
    }
}

TEST_F (Happly, PrintsNothingUnlessVerbose) {
    const std::string path = binary_file (true, "int", le (std::int32_t (3)), le (std::int32_t (-1)));
    ::testing::internal::CaptureStdout ();
    happly::PlyFile quiet (path, false);
    // Reading the captured text also ends the capture, so a second one has to be started before
    // the loud file is opened.
    EXPECT_EQ (::testing::internal::GetCapturedStdout (), "");
    ::testing::internal::CaptureStdout ();
    happly::PlyFile loud (path, true);
    EXPECT_NE (::testing::internal::GetCapturedStdout ().find ("vertex"), std::string::npos);
}

TEST_F (Happly, RefusesColumnsOfOtherTypes) {
    // The row "1 2 3 0 4" gives x = 1, cam = 2, f = 3, an empty list l (its length 0 and no items)
    // and u = 4.
    const std::string text = "ply\nformat ascii 1.0\nelement vertex 1\nproperty double x\nproperty uchar cam\n"
                             "property float f\nproperty list uchar float l\nproperty uint u\nend_header\n"
                             "1 2 3 0 4\n";
    // The file itself is valid and opens. The refusal comes later, when a column is asked for as a
    // type it may not be read as.
    happly::PlyFile file (write (text), false);
    auto& v = file.getElement ("vertex");
    // A uchar would fit into an int without loss and is refused all the same, unlike the short and
    // char columns read in the test above.
    const struct {
        const char* what;
        std::function<void ()> read;
        std::string head;
    } cases[] = {
        {"double as float", [&] () { v.property_values_float ("x"); }, "PLY parser: property "},
        {"uchar as int", [&] () { v.property_values_int ("cam"); }, "PLY parser: property "},
        {"uint as int", [&] () { v.property_values_int ("u"); }, "PLY parser: property "},
        {"float as int", [&] () { v.property_values_int ("f"); }, "PLY parser: property "},
        {"list as float", [&] () { v.property_values_float ("l"); }, "PLY parser: property "},
        {"missing property", [&] () { v.property_values_float ("nx"); }, "PLY parser: "},
        {"missing property looked up", [&] () { v.find_property ("nx"); }, "PLY parser: "},
    };
    for (const auto& c : cases) {
        const auto text_of_error = error_of (c.read);
        EXPECT_TRUE (begins (text_of_error, c.head)) << c.what << ": " << text_of_error;
    }
    EXPECT_EQ (error_of ([&] () { file.getElement ("face"); }), "PLY parser: no element with name: face");
    // A refused request leaves the file usable: the float column can still be read afterwards.
    EXPECT_EQ (v.property_values_float ("f")[0], 3.0f);
}

TEST_F (Happly, RefusesBrokenFiles) {
    const std::string vertex = "element vertex 1\nproperty float x\nproperty int cam\n";
    // The binary cases announce more than the body holds: 100000000000000 floats over 4 bytes, a
    // list of 4294967295 items with one present, and a vertex of 8 bytes of which 5 are there. In
    // the last case 2147483648 is one more than a 32-bit int can hold.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"not ply", "plx\nformat ascii 1.0\n" + vertex + "end_header\n1 2\n"},
        {"no format", "ply\n" + vertex + "end_header\n1 2\n"},
        {"unknown format", "ply\nformat text 1.0\n" + vertex + "end_header\n1 2\n"},
        {"no end_header", "ply\nformat ascii 1.0\n" + vertex},
        {"unknown type", "ply\nformat ascii 1.0\nelement vertex 1\nproperty real x\nend_header\n1\n"},
        {"property before element", "ply\nformat ascii 1.0\nproperty float x\nend_header\n1\n"},
        {"negative count", "ply\nformat ascii 1.0\nelement vertex -1\nproperty float x\nend_header\n1\n"},
        {"huge count", "ply\nformat binary_little_endian 1.0\nelement vertex 100000000000000\nproperty float x\n"
                       "end_header\n" +
                           le (1.0f)},
        {"huge list count", "ply\nformat binary_big_endian 1.0\nelement face 1\nproperty list uint int i\n"
                            "end_header\n" +
                                be (0XFFFFFFFFu) + be (1)},
        {"short binary body", "ply\nformat binary_little_endian 1.0\n" + vertex + "end_header\n" + le (1.0f) + "\x01"},
        {"missing ASCII value", "ply\nformat ascii 1.0\n" + vertex + "end_header\n1\n"},
        {"ASCII value that is no number", "ply\nformat ascii 1.0\n" + vertex + "end_header\n1 x\n"},
        {"ASCII int out of range", "ply\nformat ascii 1.0\n" + vertex + "end_header\n1 2147483648\n"},
    };
    for (const auto& c : cases) {
        const std::string path = write (c.text);
        // Nothing is asked of the file after it is opened, so the constructor has to find the
        // fault, in the body as well as in the header.
        const auto text_of_error = error_of ([&] () { happly::PlyFile file (path, false); });
        EXPECT_TRUE (begins (text_of_error, "PLY parser: ")) << c.what << ": " << text_of_error;
    }
    const auto missing_error = error_of ([&] () { happly::PlyFile file (missing (), false); });
    EXPECT_TRUE (begins (missing_error, "PLY parser: ")) << missing_error;
    // The message must also hold the path, so that a user can tell which file was not found.
    EXPECT_NE (missing_error.find (missing ()), std::string::npos) << missing_error;
}

// Elements without properties have nothing to read, so many of them with
// counts near what the body could hold are read at once. ZORV::PlyReader
// charges every item a byte and refuses the same file.
TEST_F (Happly, ManyElementsWithoutPropertiesAreReadAtOnce) {
    const int elements = 4000;
    // Each of the 4000 elements claims 1048576 items, over four billion together, so a loop over
    // the items, even one that does nothing, would make this test very slow.
    const std::size_t body = 1 << 20;
    std::string text = "ply\nformat binary_little_endian 1.0\n";
    for (int i = 0; i < elements; i++)
        text += "element e" + std::to_string (i) + " " + std::to_string (body) + "\n";
    // The elements before "vertex" take no bytes, so its one float has to be the first four bytes
    // of the body. The zeros behind it bring the body to 1048576 bytes and belong to no element.
    text += "element vertex 1\nproperty float x\nend_header\n" + le (2.5f) + std::string (body - 4, '\0');
    const std::string path = write (text);
    happly::PlyFile file (path, false);
    // The count is kept as the header gave it, although no data stands behind it.
    EXPECT_EQ (file.getElement ("e3999").count, int64 (body));
    EXPECT_EQ (file.getElement ("vertex").property_values_float ("x")[0], 2.5f);
    EXPECT_EQ (failed_condition ([&] () { ZORV::PlyReader r (path_of (path)); }), "count <= room / width");
}

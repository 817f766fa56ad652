// PlyReader header: the accepted grammar, every refusal with its condition,
// and the element and property model with its name tables.

#include "ply_support.hpp"

using namespace ply_test;
using ZORV::PlyReader;
using ZORV::PlyReaderProbe;

namespace {

// Ends with a line feed, so a case can append its first statement directly. Cases about the
// opening lines or another format spell out the whole header instead.
const std::string START = "ply\nformat ascii 1.0\n";

} // namespace

class PlyHeader : public PlyFileTest {};

TEST_F (PlyHeader, AcceptsTheLenientForms) {
    // Some rows guard a subtle point. A comment that ends in a backslash must not swallow the next
    // line, or the property would have no element. In `property float list` the last word is a
    // name, not the list keyword. The header without elements still needs some white space behind
    // it, because a file that stops right after the header is refused.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"plain", START + "element v 1\nproperty float x\nend_header\n1\n"},
        {"CR LF line ends", "ply\r\nformat ascii 1.0\r\nelement v 1\r\nproperty float x\r\nend_header\r\n1\r\n"},
        {"statements on one line", START + "element v 1 property float x\nend_header\n1\n"},
        {"blank lines", START + "\n\nelement v 1\n\nproperty float x\n\n\nend_header\n1\n"},
        {"version 2.0 with more words",
         "ply\nformat ascii 2.0 and more\nelement v 1\nproperty float x\nend_header\n1\n"},
        {"count with a plus", START + "element v +1\nproperty float x\nend_header\n1\n"},
        {"comments", START + "comment made by hand\ncomment\nelement v 1\nproperty float x\nend_header\n1\n"},
        {"backslashes in a comment",
         START + "comment C:\\tex\\a.png \\\nelement v 1\nproperty float x\nend_header\n1\n"},
        {"a property named list", START + "element v 1\nproperty float list\nend_header\n1\n"},
        {"names of every allowed character", START + "element _v-1.a:b 1\nproperty float X_9-.:\nend_header\n1\n"},
        {"element without properties", START + "element empty 0\nelement v 1\nproperty float x\nend_header\n1\n"},
        {"no element at all", START + "end_header\n \n"},
    };
    // An empty result means that the whole file was read, body included, and not just its header.
    for (const auto& c : cases)
        EXPECT_EQ (read_failure (c.text), "") << c.what;
}

TEST_F (PlyHeader, RefusesWithTheConditionOfTheFailedStep) {
    // Completes the header where a case needs it, so that the faulty statement, and not a missing
    // end, is what stops the reader.
    const std::string body = "end_header\n1\n";
    // Several steps share a condition such as `false` or `r1x || r2x || r3x`, so the label is what
    // identifies a failing row. Near misses differ in where they stop: `1e` lacks the digit after
    // the exponent, while `1.5` and `1e3` fail at the check for the end of the item. Comments are
    // refused before the format line though accepted after it, and `end_header` must be followed
    // directly by LF or CR LF.
    const struct {
        const char* what;
        std::string text;
        std::string condition;
    } cases[] = {
        {"empty file", "", "get (0) == data[i]"},
        {"not ply", "plx\nformat ascii 1.0\n" + body, "get (0) == data[i]"},
        {"byte-order mark", "\xEF\xBB\xBF" + START + body, "get (0) == data[i]"},
        {"comment before format", "ply\ncomment x\nformat ascii 1.0\n" + body, "get (0) == data[i]"},
        {"second format", START + "format ascii 1.0\n" + body, "false"},
        {"obj_info", START + "obj_info x\n" + body, "false"},
        {"unknown keyword", START + "elements v 1\n" + body, "false"},
        {"line of spaces", START + "element v 1\n  \nproperty float x\n" + body, "r1x || r2x || r3x"},
        {"indented statement", START + " element v 1\nproperty float x\n" + body, "r1x || r2x || r3x"},
        {"name beginning with a digit", START + "element 1v 1\n" + body, "r1x || r2x || r3x"},
        {"end of file inside the header", START + "element v 1\n", "r1x || r2x || r3x"},
        {"control character in a comment", START + "comment a\x01z\n" + body, "!r1x.varify_control (rax[0])"},
        {"control character in the version", "ply\nformat ascii 1\x7F\n" + body, "!r1x.varify_control (rax[0])"},
        {"count that is no number", START + "element v x\n" + body, "r1x >= STRU8 ('0') && r1x <= STRU8 ('9')"},
        {"count with a bare exponent", START + "element v 1e\n" + body,
         "rax[0] >= STRU8 ('0') && rax[0] <= STRU8 ('9')"},
        {"count with a fraction", START + "element v 1.5\n" + body, "rbx == r1x.varify_ending_item ()"},
        {"count with an exponent", START + "element v 1e3\n" + body, "rbx == r1x.varify_ending_item ()"},
        {"count beyond int64", START + "element v 9223372036854775808\n" + body, "data <= r2x"},
        {"negative count", START + "element v -1\n" + body, "r3x >= 0"},
        {"property before element", START + "property float x\n" + body, "ix != VAR_NONE"},
        {"list counted by float", START + "element f 0\nproperty list float int i\n" + body, "r4x != VAR_NONE"},
        {"list count type of another spelling", START + "element f 0\nproperty list uint8 int i\n" + body,
         "r4x != VAR_NONE"},
        {"list item type unknown", START + "element f 0\nproperty list uchar int32 i\n" + body, "r5x != VAR_NONE"},
        {"type with a capital", START + "element v 0\nproperty Float x\n" + body, "r6x != VAR_NONE"},
        {"published type name char", START + "element v 0\nproperty char x\n" + body, "r6x != VAR_NONE"},
        {"published type name float32", START + "element v 0\nproperty float32 x\n" + body, "r6x != VAR_NONE"},
        {"space before the header's line feed", START + "end_header \n1\n", "mTempRis[0] == STRU8 ('\\n')"},
        {"carriage return alone", START + "end_header\rx", "mTempRis[0] == STRU8 ('\\n')"},
        {"unknown format", "ply\nformat text 1.0\n" + body, "false"},
        {"nothing after the header", START + "element v 0\nproperty float x\nend_header\n",
         "index >= 0 && index < size ()"},
    };
    for (const auto& c : cases)
        EXPECT_EQ (read_failure (c.text), c.condition) << c.what;
}

TEST_F (PlyHeader, MissingFileFailsInTheLoader) {
    // The path is never written to, and the test asks only for the exception type, not for a
    // condition text.
    EXPECT_THROW (PlyReader (path_of (missing ())), QOB::Exception);
}

TEST_F (PlyHeader, RecordsTypeCodesAndTheBodyOffset) {
    // LF and CR LF are mixed on purpose, so the body offset is right only if it counts the actual
    // bytes of each line end.
    const std::string header = "ply\r\nformat binary_little_endian 1.0\r\nelement v 0\r\n"
                               "property float a\nproperty double b\nproperty int c\nproperty int64 d\n"
                               "property uchar e\nproperty uint16 f\nproperty uint32 g\nproperty uint64 h\n"
                               "element f 0\nproperty list uchar int i\nproperty list uint64 float j\n"
                               "end_header\r\n";
    // The implementation is built directly, without a handle, because the probe reads its members.
    // The single zero byte supplies the body that must follow a header; with no items to read, it
    // is accepted as padding.
    const PlyReader::Implement r (path_of (write (header + std::string (1, '\0'))));
    EXPECT_EQ (text_of (PlyReaderProbe::format (r)), "binary_little_endian");
    EXPECT_EQ (PlyReaderProbe::body_offset (r), int64 (header.size ()));
    ASSERT_EQ (PlyReaderProbe::element_count (r), 2);
    const auto& v = PlyReaderProbe::element (r, 0);
    // Codes in the order in which the properties are declared. The high digit groups them: 1 for
    // floating point, 2 for signed and 3 for unsigned integers; the low digit rises with the
    // width.
    const int64 codes[] = {0X10, 0X11, 0X20, 0X21, 0X30, 0X31, 0X32, 0X33};
    ASSERT_EQ (v.mProperty.length (), 8);
    for (int64 i = 0; i < 8; i++) {
        EXPECT_EQ (v.mProperty[i].mType, codes[i]) << i;
        // Zero marks a property that is not a list.
        EXPECT_EQ (v.mProperty[i].mListType, 0) << i;
    }
    const auto& f = PlyReaderProbe::element (r, 1);
    EXPECT_EQ (text_of (f.mName), "f");
    // For a list, `mType` holds the type of the count and `mListType` that of the items: `uchar
    // int` gives 0X30 and 0X20. Swapping the two would make the reader take the wrong number of
    // bytes for the count.
    EXPECT_EQ (f.mProperty[0].mType, 0X30);
    EXPECT_EQ (f.mProperty[0].mListType, 0X20);
    EXPECT_EQ (f.mProperty[1].mType, 0X33);
    EXPECT_EQ (f.mProperty[1].mListType, 0X10);
}

TEST_F (PlyHeader, NameLookupsFindTheFirstOfDuplicates) {
    // The first `v` takes 1 2 3 for its properties x, y and x, `w` takes nothing, and the second
    // `v` takes 4 for z.
    const auto r = open (START + "element v 1 property int x property int y property int x\n"
                                 "element w 0\nelement v 1\nproperty int z\nend_header\n1 2 3 4\n");
    EXPECT_EQ (r.find_element (name ("v")), 0);
    EXPECT_EQ (r.find_element (name ("w")), 1);
    // Names are case sensitive, and an unknown or empty name gives -1 instead of a failure.
    EXPECT_EQ (r.find_element (name ("V")), -1);
    EXPECT_EQ (r.find_element (name ("")), -1);
    EXPECT_EQ (r.find_property (0, name ("x")), 0);
    EXPECT_EQ (r.find_property (0, name ("y")), 1);
    // Property names are looked up within one element: z belongs to element 2 and is unknown in
    // element 0.
    EXPECT_EQ (r.find_property (0, name ("z")), -1);
    EXPECT_EQ (r.find_property (2, name ("z")), 0);
    // The second "x" and the second "v" are reached by index only.
    EXPECT_EQ (r.get_index (0, 0, 2), 3);
    EXPECT_EQ (r.get_index (2, 0, 0), 4);
    EXPECT_EQ (r.element_size (1), 0);
    // Indices, unlike names, fail when they are out of range. A -1 from `find_element` passed on
    // to `find_property` therefore raises a failure, so callers have to test the result first.
    EXPECT_EQ (failed_condition ([&] () { r.element_size (3); }), "index >= 0 && index < size ()");
    EXPECT_EQ (failed_condition ([&] () { r.find_property (-1, name ("x")); }), "index >= 0 && index < size ()");
}

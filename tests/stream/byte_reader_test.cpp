// ByteReader: big-endian values of 8 to 64 bits, zeros past the end, the end
// check, and the byte-order reversals.

#include "stream_support.hpp"

#include <gtest/gtest.h>

using namespace QOB;
using namespace stream_test;

namespace {

// Checks a reader that takes big-endian integers from a view of bytes, each read moving on by the
// size of its type. Past the end it supplies zeros, and reading EOS checks that only zero bytes
// are left. The test's string must outlive the reader.
ByteReader<uint8> bytes_of (const std::string& bytes) {
    return ByteReader<uint8> (view_of<uint8> (bytes));
}

// A temporary string would be gone after the statement, leaving the reader's view dangling, so
// such a call does not compile.
ByteReader<uint8> bytes_of (std::string&&) = delete;

} // namespace

TEST (ByteReader, AssemblesTheFirstByteMostSignificant) {
    // The reads of 4, 8 and 1 bytes use up all 13, so the 16-bit read after them gives 0.
    const std::string bytes = "\x12\x34\x56\x78\x01\x02\x03\x04\x05\x06\x07\x08\x9A";
    auto r = bytes_of (bytes);
    EXPECT_EQ (r.read<uint32> (), 0X12345678u);
    EXPECT_EQ (r.read<uint64> (), 0X0102030405060708u);
    EXPECT_EQ (r.read<uint8> (), 0X9A);
    EXPECT_EQ (r.read<uint16> (), 0);
    auto s = bytes_of (bytes);
    EXPECT_EQ (s.read<uint16> (), 0X1234);
}

TEST (ByteReader, FillsTheLowBytesWithZerosPastTheEnd) {
    const std::string bytes = "\x12\x34";
    auto r = bytes_of (bytes);
    EXPECT_EQ (r.read<uint32> (), 0X12340000u);
    EXPECT_EQ (r.read<uint8> (), 0);
    EXPECT_EQ (failed_condition ([&] () { r.read (EOS); }), "");
}

TEST (ByteReader, EndCheckAcceptsOnlyZeroBytes) {
    const struct {
        std::string bytes;
        std::string condition;
    } cases[] = {
        {"", ""},
        {std::string ("\x05\0\0", 3), ""},
        {std::string ("\x05\0\x01", 3), "rbx == r1x.varify_ending_item ()"},
    };
    for (const auto& c : cases) {
        auto r = bytes_of (c.bytes);
        // This takes the leading 5, so the end check sees only the bytes after it.
        r.read<uint8> ();
        EXPECT_EQ (failed_condition ([&] () { r.read (EOS); }), c.condition) << c.bytes.size ();
    }
    const std::string bytes = std::string ("\0\0", 2);
    auto r = bytes_of (bytes);
    r.read (EOS);
    // At the end: a copy reads nothing more.
    auto copy = r;
    EXPECT_EQ (copy.read<uint16> (), 0);
}

TEST (ByteReader, ReversesByteOrder) {
    EXPECT_EQ (byte_reverse8 (0X7F), 0X7F);
    EXPECT_EQ (byte_reverse16 (0XABCD), 0XCDAB);
    EXPECT_EQ (byte_reverse32 (0X12345678u), 0X78563412u);
    EXPECT_EQ (byte_reverse64 (0X0102030405060708u), 0X0807060504030201u);
}

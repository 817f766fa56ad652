// Why a PLY file did not parse, as the reader tells its caller for the
// message that names the file: the place in the header, the format, the
// element whose count the file cannot hold, the item of the body, or what
// follows the last element. The reader's own failure still goes on.

#include "ply_support.hpp"

using namespace ply_test;
using ZORV::PlyReader;

namespace {

class PlyFailure : public PlyFileTest {
protected:
    // The problem that reading content records; it must fail.
    std::string problem_of (const std::string& content) {
        const QOB::String<char> path = path_of (write (content));
        PlyReader::PARSE_FAILURE failure;
        EXPECT_THROW (PlyReader (path, failure), QOB::Exception);
        std::string ret;
        for (int64 i = 0; i < failure.mProblem.length (); i++)
            ret += failure.mProblem.get (i);
        return ret;
    }
};

TEST_F (PlyFailure, ProblemSaysWhereTheFileStoppedParsing) {
    const std::string header_start = "ply\nformat ascii 1.0\n";
    const std::string header_end = "property float x\nend_header\n";
    struct Case {
        std::string mWhat;
        std::string mContent;
        std::string mProblem;
    };
    for (const Case& i : std::vector<Case>{
             {"no ply line", "plx\n", "invalid header at byte 0"},
             {"a count that is no number", header_start + "element vertex x2\n" + header_end + "1\n",
              "invalid header at byte 36"},
             {"an unknown format", "ply\nformat text 1.0\nend_header\n\n", "unknown format text"},
             {"more vertices than bytes", header_start + "element vertex 99999999\n" + header_end + "1\n",
              "element vertex count 99999999 exceeds the data in the file"},
             {"a value that is no number", header_start + "element vertex 3\n" + header_end + "1 2 x\n",
              "invalid data in element vertex at item 2"},
             {"a list longer than the rest",
              header_start + "element face 2\nproperty list uchar int i\nend_header\n1 0 9 1\n",
              "invalid data in element face at item 1"},
             {"values after the last element", header_start + "element vertex 1\n" + header_end + "1 2\n",
              "data after the last element"},
             {"no body at all", header_start + "element vertex 0\n" + header_end,
              "no body after the header at byte 66"},
         }) {
        SCOPED_TRACE (i.mWhat);
        EXPECT_EQ (problem_of (i.mContent), i.mProblem);
    }
}

TEST_F (PlyFailure, FileThatParsesLeavesNoProblem) {
    PlyReader::PARSE_FAILURE failure;
    const PlyReader reader =
        PlyReader (path_of (write ("ply\nformat ascii 1.0\nelement v 1\nproperty int a\nend_header\n7\n")), failure);
    EXPECT_EQ (reader.element_size (reader.find_element (name ("v"))), 1);
    EXPECT_TRUE (failure.mProblem.empty ());
}

} // namespace

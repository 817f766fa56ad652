#pragma once

// Helpers of the PLY tests: files written from byte strings into a scratch
// folder, binary values in either byte order, the condition text of a failed
// check, and a probe into the reader's header model.

#include "PlyReader.hpp"
#include "support/failure.hpp"
#include "ply/PlyReaderImplement.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <type_traits>

namespace ZORV {

struct PlyReaderProbe {
    static const QOB::String<QOB::uint8>& format (const PlyReader::Implement& that) { return that.mFormat; }
    static QOB::int64 body_offset (const PlyReader::Implement& that) { return that.mBodyOffset; }
    static QOB::int64 element_count (const PlyReader::Implement& that) { return that.mElement.length (); }
    static const PlyReader::Implement::ELEMENT& element (const PlyReader::Implement& that, const QOB::int64& index) {
        return that.mElement[index];
    }
};

} // namespace ZORV

namespace ply_test {

using QOB::int64;
using QOB::uint8;

using test_support::failed_condition;

inline std::string text_of (const QOB::String<uint8>& text) {
    std::string ret;
    for (int64 i = 0; i < text.length (); i++)
        ret += char (text.get (i));
    return ret;
}

// The bytes of value, first byte most significant unless little is set.
template <class T>
std::string bytes (const T& value, const bool& little) {
    static_assert (std::is_trivially_copyable_v<T>);
    std::string ret (sizeof (T), '\0');
    std::memcpy (ret.data (), &value, sizeof (T));
    if ((std::endian::native == std::endian::little) != little)
        ret = std::string (ret.rbegin (), ret.rend ());
    return ret;
}

template <class T>
std::string le (const T& value) {
    return bytes (value, true);
}

template <class T>
std::string be (const T& value) {
    return bytes (value, false);
}

// Each test writes its files into a folder of its own, removed afterwards.
class PlyFileTest : public ::testing::Test {
protected:
    void SetUp () override {
        static std::atomic<int> counter{0};
        const auto* info = ::testing::UnitTest::GetInstance ()->current_test_info ();
        mFolder =
            std::filesystem::path (::testing::TempDir ()) /
            (std::string ("ply_") + info->test_suite_name () + "_" + info->name () + "_" + std::to_string (counter++));
        std::filesystem::create_directories (mFolder);
    }

    void TearDown () override {
        std::error_code ignored;
        std::filesystem::remove_all (mFolder, ignored);
    }

    // A new file holding exactly these bytes.
    std::string write (const std::string& content) {
        const auto path = mFolder / ("file_" + std::to_string (mCount++) + ".ply");
        std::ofstream out (path, std::ios::binary);
        out.write (content.data (), std::streamsize (content.size ()));
        return path.string ();
    }

    std::string missing () const { return (mFolder / "missing.ply").string (); }

    static QOB::String<char> path_of (const std::string& path) { return QOB::String<char> (path.c_str ()); }

    ZORV::PlyReader open (const std::string& content) { return ZORV::PlyReader (path_of (write (content))); }

    // The condition that reading content fails, "" when it is read.
    std::string read_failure (const std::string& content) {
        const auto path = path_of (write (content));
        return failed_condition ([&] () { ZORV::PlyReader r (path); });
    }

    std::filesystem::path mFolder;
    int mCount = 0;
};

inline QOB::String<char> name (const char* text) {
    return QOB::String<char> (text);
}

} // namespace ply_test

#pragma once

// Shared helpers of the string tests: the text of a failed check, and Strings
// spelt from byte lists.

#include "qob_string.hpp"
#include "support/failure.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace string_test {

using test_support::failure_of;

inline QOB::String<QOB::uint8> bytes (const std::vector<int>& list) {
    QOB::String<QOB::uint8> ret = QOB::String<QOB::uint8> (QOB::int64 (list.size ()));
    for (size_t i = 0; i < list.size (); i++)
        ret.get (QOB::int64 (i)) = QOB::uint8 (list[i]);
    return ret;
}

inline QOB::String<QOB::uint8> text_bytes (const std::string& text) {
    return bytes (std::vector<int> (text.begin (), text.end ()));
}

// Every unit of the room, those after the text included.
template <class T>
std::vector<int> units_of (const QOB::String<T>& text) {
    std::vector<int> ret;
    for (QOB::int64 i = 0; i < text.size (); i++)
        ret.push_back (int (text.get (i)));
    return ret;
}

} // namespace string_test

#pragma once

// Helpers of the text-stream tests: readers over std::string texts, writers
// over fixed arrays, and the condition text of a failed check.

#include "qob_stream.hpp"
#include "support/failure.hpp"

#include <string>
#include <vector>

namespace stream_test {

using QOB::int64;
using QOB::uint8;

using test_support::failed_condition;

template <class T>
QOB::Buffer<T, QOB::ARGC<-4>> view_of (const std::string& text) {
    return QOB::Buffer<T, QOB::ARGC<-4>> (QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const T (*)[]> (text.data ()),
                                          int64 (text.size ()));
}

// The text must outlive the reader, so a temporary text is refused.
template <class T = uint8>
QOB::TextReader<T> reader_of (const std::string& text) {
    return QOB::TextReader<T> (view_of<T> (text));
}

template <class T = uint8>
QOB::TextReader<T> reader_of (std::string&&) = delete;
template <class T = uint8>
QOB::TextReader<T> reader_of (const char*) = delete;

template <class T>
std::string text_of (const QOB::Buffer<T, QOB::ARGC<-4>>& view) {
    std::string ret;
    for (int64 i = 0; i < view.size (); i++)
        ret += char (view.get (i));
    return ret;
}

template <class T>
std::string text_of (const QOB::String<T>& text) {
    std::string ret;
    for (int64 i = 0; i < text.length (); i++)
        ret += char (text.get (i));
    return ret;
}

inline QOB::String<uint8> u8_of (const std::string& text) {
    QOB::String<uint8> ret = QOB::String<uint8> (int64 (text.size ()));
    for (std::size_t i = 0; i < text.size (); i++)
        ret.get (int64 (i)) = uint8 (text[i]);
    return ret;
}

// A writer over a shared buffer of n elements.
template <class T = uint8>
QOB::TextWriter<T> writer_of (const int64& n) {
    return QOB::TextWriter<T> (QOB::SharedRef<QOB::Buffer<T, QOB::ARGC<-2>>>::make (n));
}

template <class T>
std::string written (const QOB::TextWriter<T>& writer) {
    return text_of (writer.raw ());
}

} // namespace stream_test

#pragma once

// Helpers of the parser tests: documents from standard strings, the condition
// of a failed check, and probes into the node records.

#include "qob_serialization.hpp"
#include "support/failure.hpp"
#include "support/parser_probe.hpp"

#include <string>

namespace serialization_test {

// A view of every byte of text, zero bytes included.
inline QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> view_of (const std::string& text) {
    return QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (text.data ()), QOB::int64 (text.size ()));
}

inline QOB::JsonParser json (const std::string& text) {
    return QOB::JsonParser::make (view_of (text));
}

inline QOB::XmlParser xml (const std::string& text) {
    return QOB::XmlParser::make (view_of (text));
}

inline QOB::String<QOB::uint8> u8 (const std::string& text) {
    QOB::String<QOB::uint8> ret (QOB::int64 (text.size ()));
    for (size_t i = 0; i < text.size (); i++)
        ret.get (QOB::int64 (i)) = QOB::uint8 (text[i]);
    return ret;
}

template <class T>
std::string text_of (const QOB::String<T>& text) {
    std::string ret;
    const QOB::int64 length = text.length ();
    for (QOB::int64 i = 0; i < length; i++)
        ret += char (text.get (i));
    return ret;
}

using test_support::failed_condition;

} // namespace serialization_test

#pragma once

// A read-only view of a whole loaded file, the form the parsers take.

#include "qob_basic.hpp"

namespace ZORV {

inline QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> byte_view (const QOB::Buffer<QOB::uint8>& bytes) {
    if (bytes.size () == 0)
        return QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> ();
    return QOB::Buffer<QOB::uint8, QOB::ARGC<-4>> (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const QOB::uint8 (*)[]> (&bytes.get (0)), bytes.size ());
}

} // namespace ZORV

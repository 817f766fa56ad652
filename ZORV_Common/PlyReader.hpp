#pragma once

// PlyReader: reads one PLY file (ASCII or binary of either byte order) whole
// when it is constructed, then answers typed queries for single values and
// lists by element, item and property index. Copies of a handle share one
// reader; a reader never changes after construction.

#include "qob_string.hpp"

namespace ZORV {

// Property type codes: the high digit is the class (1 floating, 2 signed,
// 3 unsigned).
inline constexpr QOB::int64 PLYREADER_TYPE_FLOAT = 0X10;
inline constexpr QOB::int64 PLYREADER_TYPE_DOUBLE = 0X11;
inline constexpr QOB::int64 PLYREADER_TYPE_INT = 0X20;
inline constexpr QOB::int64 PLYREADER_TYPE_INT64 = 0X21;
inline constexpr QOB::int64 PLYREADER_TYPE_UCHAR = 0X30;
inline constexpr QOB::int64 PLYREADER_TYPE_UINT16 = 0X31;
inline constexpr QOB::int64 PLYREADER_TYPE_UINT32 = 0X32;
inline constexpr QOB::int64 PLYREADER_TYPE_UINT64 = 0X33;

// Body kinds: which store holds a property's values and which query reads
// them. A list kind is its item class's scalar kind plus 0x100.
inline constexpr QOB::int64 PLYREADER_BODY_TYPE_VALUE = 0X10;
inline constexpr QOB::int64 PLYREADER_BODY_TYPE_INDEX = 0X11;
inline constexpr QOB::int64 PLYREADER_BODY_TYPE_BYTE = 0X12;
inline constexpr QOB::int64 PLYREADER_BODY_TYPE_VALUE_LIST = 0X110;
inline constexpr QOB::int64 PLYREADER_BODY_TYPE_INDEX_LIST = 0X111;
inline constexpr QOB::int64 PLYREADER_BODY_TYPE_BYTE_LIST = 0X112;

class PlyReader {
public:
    // Element and property indices are positions in header order; the item
    // index is the row of the element, from 0.
    class Abstract : public QOB::Interface {
    public:
        // VAR_NONE when no element has the name.
        virtual QOB::int64 find_element (const QOB::String<char>& name) const = 0;
        virtual QOB::int64 element_size (const QOB::int64& element_index) const = 0;
        // VAR_NONE when the element has no property of the name.
        virtual QOB::int64 find_property (const QOB::int64& element_index, const QOB::String<char>& name) const = 0;
        virtual const double& get_value (const QOB::int64& element_index, const QOB::int64& item_index,
                                         const QOB::int64& property_index) const = 0;
        virtual const QOB::Array<double>& get_value_list (const QOB::int64& element_index, const QOB::int64& item_index,
                                                          const QOB::int64& property_index) const = 0;
        virtual const QOB::int64& get_index (const QOB::int64& element_index, const QOB::int64& item_index,
                                             const QOB::int64& property_index) const = 0;
        virtual const QOB::Array<QOB::int64>& get_index_list (const QOB::int64& element_index,
                                                              const QOB::int64& item_index,
                                                              const QOB::int64& property_index) const = 0;
        virtual const QOB::uint64& get_byte (const QOB::int64& element_index, const QOB::int64& item_index,
                                             const QOB::int64& property_index) const = 0;
        virtual const QOB::Array<QOB::uint64>& get_byte_list (const QOB::int64& element_index,
                                                              const QOB::int64& item_index,
                                                              const QOB::int64& property_index) const = 0;
    };

    class Implement;

    // Why a file did not parse, for a message that names the file: the
    // place in the header, or the element, item or count of the body.
    // Empty when the reader did not fail on the file's content.
    struct PARSE_FAILURE {
        QOB::String<char> mProblem;
    };

    // Reads the whole file; every failure leaves as QOB::Exception.
    explicit PlyReader (const QOB::String<char>& path);

    // As above; when the file does not parse, failure says why before the
    // reader's own failure goes on.
    PlyReader (const QOB::String<char>& path, PARSE_FAILURE& failure);

    // The same for the bytes of a file that the caller has read already.
    PlyReader (QOB::Buffer<QOB::uint8>&& data, PARSE_FAILURE& failure);

    static void check_avaliable (const QOB::StrongRef<Abstract>& pointer);

    QOB::int64 find_element (const QOB::String<char>& name) const;
    QOB::int64 element_size (const QOB::int64& element_index) const;
    QOB::int64 find_property (const QOB::int64& element_index, const QOB::String<char>& name) const;
    const double& get_value (const QOB::int64& element_index, const QOB::int64& item_index,
                             const QOB::int64& property_index) const;
    const QOB::Array<double>& get_value_list (const QOB::int64& element_index, const QOB::int64& item_index,
                                              const QOB::int64& property_index) const;
    const QOB::int64& get_index (const QOB::int64& element_index, const QOB::int64& item_index,
                                 const QOB::int64& property_index) const;
    const QOB::Array<QOB::int64>& get_index_list (const QOB::int64& element_index, const QOB::int64& item_index,
                                                  const QOB::int64& property_index) const;
    const QOB::uint64& get_byte (const QOB::int64& element_index, const QOB::int64& item_index,
                                 const QOB::int64& property_index) const;
    const QOB::Array<QOB::uint64>& get_byte_list (const QOB::int64& element_index, const QOB::int64& item_index,
                                                  const QOB::int64& property_index) const;

private:
    QOB::StrongRef<Abstract> mThis;
};

} // namespace ZORV

#pragma once

// The data of one PLY file: the file bytes, the header model with its name
// tables, and one store per value class. For element e, item i and property
// p, mBodyType[e][p] names the store, and the slot in it follows from the
// property's column: items are stored in reading order, each item taking the
// same number of slots of every store, so the slot is mFirst + i * mStride.
// The stores are sized exactly from the header before the body is read; the
// items of all lists of one class lie in one block, which the list arrays
// view.

#include "PlyReader.hpp"

namespace ZORV {

class PlyReader::Implement final : public PlyReader::Abstract {
public:
    struct PROPERTY {
        QOB::String<QOB::uint8> mName;
        // The scalar's type code, or the type code of a list's count.
        QOB::int64 mType = 0;
        // 0 for a scalar; the type code of a list's items.
        QOB::int64 mListType = 0;
    };

    struct ELEMENT {
        QOB::String<QOB::uint8> mName;
        QOB::int64 mSize = 0;
        QOB::ArrayList<PROPERTY> mProperty;
        QOB::Set<QOB::String<QOB::uint8>> mPropertySet;
    };

    // Where the values of one property lie in the store of its kind.
    struct COLUMN {
        QOB::int64 mFirst = 0;
        QOB::int64 mStride = 0;
    };

    explicit Implement (const QOB::String<char>& path);
    Implement (const QOB::String<char>& path, PARSE_FAILURE& failure);
    Implement (QOB::Buffer<QOB::uint8>&& data, PARSE_FAILURE& failure);

    Implement (const Implement&) = delete;
    Implement& operator= (const Implement&) = delete;

    QOB::int64 find_element (const QOB::String<char>& name) const override;
    QOB::int64 element_size (const QOB::int64& element_index) const override;
    QOB::int64 find_property (const QOB::int64& element_index, const QOB::String<char>& name) const override;
    const double& get_value (const QOB::int64& element_index, const QOB::int64& item_index,
                             const QOB::int64& property_index) const override;
    const QOB::Array<double>& get_value_list (const QOB::int64& element_index, const QOB::int64& item_index,
                                              const QOB::int64& property_index) const override;
    const QOB::int64& get_index (const QOB::int64& element_index, const QOB::int64& item_index,
                                 const QOB::int64& property_index) const override;
    const QOB::Array<QOB::int64>& get_index_list (const QOB::int64& element_index, const QOB::int64& item_index,
                                                  const QOB::int64& property_index) const override;
    const QOB::uint64& get_byte (const QOB::int64& element_index, const QOB::int64& item_index,
                                 const QOB::int64& property_index) const override;
    const QOB::Array<QOB::uint64>& get_byte_list (const QOB::int64& element_index, const QOB::int64& item_index,
                                                  const QOB::int64& property_index) const override;

    void read_header ();
    void read_body_text ();
    void read_body_binary ();

private:
    friend struct PlyReaderProbe;

    class BodyBuilder;
    class TextSource;
    class BinarySource;

    // The header, then the body in the file's format; on a failure,
    // mProblem says why.
    void read_content ();

    // The slot of item_index in the column of element_index and
    // property_index, whose kind the caller has checked.
    QOB::int64 slot_of (const QOB::int64& element_index, const QOB::int64& item_index,
                        const QOB::int64& property_index) const;

    QOB::Buffer<QOB::uint8> mFileData;
    QOB::String<QOB::uint8> mFormat;
    QOB::ArrayList<ELEMENT> mElement;
    QOB::Set<QOB::String<QOB::uint8>> mElementSet;
    QOB::int64 mBodyOffset = 0;
    bool mLittleEndian = false;
    QOB::Array<QOB::Array<COLUMN>> mBodyColumn;
    QOB::Array<QOB::Array<QOB::int64>> mBodyType;
    QOB::Array<double> mValue;
    QOB::Array<QOB::Array<double>> mValueList;
    QOB::Array<QOB::int64> mIndex;
    QOB::Array<QOB::Array<QOB::int64>> mIndexList;
    QOB::Array<QOB::uint64> mByte;
    QOB::Array<QOB::Array<QOB::uint64>> mByteList;
    // The items of the lists of each class, which the list arrays view.
    QOB::Buffer<double> mValueListItem;
    QOB::Buffer<QOB::int64> mIndexListItem;
    QOB::Buffer<QOB::uint64> mByteListItem;
    // Why the content is failing to parse, set as the failure leaves the
    // part of the reader that knows.
    QOB::String<char> mProblem;
};

// A word of the file (a format or an element name) as a message quotes it:
// its bytes as they are, a long one cut short.
QOB::String<char> message_text (const QOB::String<QOB::uint8>& word);

} // namespace ZORV

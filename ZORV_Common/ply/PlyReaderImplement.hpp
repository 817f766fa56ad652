#pragma once

// The data of one PLY file: the file bytes, the header model with its name
// tables, and one store per value class. For element e, item i and property
// p, mBodyType[e][p] names the store and mBodyIndex[e][i][p] the slot in it.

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

    explicit Implement (const QOB::String<char>& path);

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

    QOB::Buffer<QOB::uint8> mFileData;
    QOB::String<QOB::uint8> mFormat;
    QOB::ArrayList<ELEMENT> mElement;
    QOB::Set<QOB::String<QOB::uint8>> mElementSet;
    QOB::int64 mBodyOffset = 0;
    bool mLittleEndian = false;
    QOB::Array<QOB::Array<QOB::Array<QOB::int64>>> mBodyIndex;
    QOB::Array<QOB::Array<QOB::int64>> mBodyType;
    QOB::ArrayList<double> mValue;
    QOB::ArrayList<QOB::Array<double>> mValueList;
    QOB::ArrayList<QOB::int64> mIndex;
    QOB::ArrayList<QOB::Array<QOB::int64>> mIndexList;
    QOB::ArrayList<QOB::uint64> mByte;
    QOB::ArrayList<QOB::Array<QOB::uint64>> mByteList;
};

} // namespace ZORV

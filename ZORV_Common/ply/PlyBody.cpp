// The PLY body: every value of every item of every element, in header order,
// read from ASCII text or from binary data of either byte order. Both forms
// walk the body alike; a source reads one value of a given type.

#include "ply/PlyReaderImplement.hpp"

#include <bit>
#include <type_traits>
#include <utility>

namespace ZORV {

using namespace QOB;

namespace {

// The type class of a type code: 1 floating, 2 signed, 3 unsigned.
int64 type_class (const int64& type) {
    return type >> 4;
}

int64 scalar_kind (const int64& type) {
    return PLYREADER_BODY_TYPE_VALUE + type_class (type) - 1;
}

// A count that the remaining bytes cannot hold is refused before anything of
// its size is allocated; width is the fewest bytes one counted thing takes.
void check_room (const int64& count, const int64& width, const int64& room) {
    dynamic_assert (count <= room / width);
}

int64 property_kind (const PlyReader::Implement::PROPERTY& property) {
    if (property.mListType != 0)
        return scalar_kind (property.mListType) + 0X100;
    return scalar_kind (property.mType);
}

Buffer<uint8, ARGC<-4>> view_from (const Buffer<uint8>& data, const int64& offset) {
    return Buffer<uint8, ARGC<-4>> (BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (&data.get (offset)),
                                    data.size () - offset);
}

} // namespace

// Values of ASCII text, separated by any white space. Every value takes at
// least one character, so the characters not yet spent on values bound what
// is left.
class PlyReader::Implement::TextSource {
public:
    explicit TextSource (Buffer<uint8, ARGC<-4>>&& body) : mRoom (body.size ()), mReader (std::move (body)) {
        auto r1x = mReader.attribute ();
        r1x.modify_space (STRU8 (32), 1);
        r1x.modify_space (STRU8 (9), 1);
        r1x.modify_space (STRU8 (11), 1);
        r1x.modify_space (STRU8 (8), 1);
        r1x.modify_space (STRU8 (13), 2);
        r1x.modify_space (STRU8 (10), 2);
        r1x.modify_space (STRU8 (12), 2);
        mReader.read (GAP);
    }

    static int64 width (const int64& type) { return 1; }

    int64 room () const { return mRoom; }

    // A "float" keeps only single precision.
    double read_real (const int64& type) {
        double ret = 0;
        if (type == PLYREADER_TYPE_FLOAT) {
            float r1x;
            mReader.read (r1x);
            ret = r1x;
        } else {
            mReader.read (ret);
        }
        next ();
        return ret;
    }

    int64 read_signed (const int64& type) {
        int64 ret = 0;
        if (type == PLYREADER_TYPE_INT) {
            int r1x;
            mReader.read (r1x);
            ret = r1x;
        } else {
            mReader.read (ret);
        }
        next ();
        return ret;
    }

    // Unsigned values need only be non-negative; there is no upper bound.
    uint64 read_unsigned (const int64& type) {
        const auto r1x = read_integer ();
        if (type == PLYREADER_TYPE_UCHAR) {
            const auto r9x = r1x;
            dynamic_assert (r9x >= 0);
        } else if (type == PLYREADER_TYPE_UINT16) {
            const auto r10x = r1x;
            dynamic_assert (r10x >= 0);
        } else if (type == PLYREADER_TYPE_UINT32) {
            const auto r11x = r1x;
            dynamic_assert (r11x >= 0);
        } else {
            const auto r12x = r1x;
            dynamic_assert (r12x >= 0);
        }
        return uint64 (r1x);
    }

    uint64 read_unsigned_item (const int64& type) {
        const auto r1x = read_integer ();
        if (type == PLYREADER_TYPE_UCHAR) {
            const auto r18x = r1x;
            dynamic_assert (r18x >= 0);
        } else if (type == PLYREADER_TYPE_UINT16) {
            const auto r19x = r1x;
            dynamic_assert (r19x >= 0);
        } else if (type == PLYREADER_TYPE_UINT32) {
            const auto r20x = r1x;
            dynamic_assert (r20x >= 0);
        } else {
            const auto r21x = r1x;
            dynamic_assert (r21x >= 0);
        }
        return uint64 (r1x);
    }

    // Only white space may follow the last value; a zero byte ends the text.
    void read_end () { mReader.read (EOS); }

private:
    int64 read_integer () {
        int64 ret = 0;
        mReader.read (ret);
        next ();
        return ret;
    }

    void next () {
        mReader.read (GAP);
        mRoom--;
    }

    int64 mRoom;
    TextReader<uint8> mReader;
};

// Fixed-width values, assembled big-endian and reversed for a little-endian
// body. A value that runs past the end of the body is refused: the header
// announced more than the file holds.
class PlyReader::Implement::BinarySource {
public:
    BinarySource (Buffer<uint8, ARGC<-4>>&& body, const bool& little_endian)
        : mSize (body.size ()), mRead (0), mLittleEndian (little_endian), mReader (std::move (body)) {}

    static int64 width (const int64& type) {
        switch (type) {
        case PLYREADER_TYPE_UCHAR:
            return 1;
        case PLYREADER_TYPE_UINT16:
            return 2;
        case PLYREADER_TYPE_FLOAT:
        case PLYREADER_TYPE_INT:
        case PLYREADER_TYPE_UINT32:
            return 4;
        default:
            return 8;
        }
    }

    int64 room () const { return mSize - mRead; }

    double read_real (const int64& type) {
        if (type == PLYREADER_TYPE_FLOAT)
            return std::bit_cast<float> (take<uint32> ());
        return std::bit_cast<double> (take<uint64> ());
    }

    int64 read_signed (const int64& type) {
        if (type == PLYREADER_TYPE_INT)
            return int64 (std::bit_cast<std::int32_t> (take<uint32> ()));
        return std::bit_cast<int64> (take<uint64> ());
    }

    uint64 read_unsigned (const int64& type) {
        switch (type) {
        case PLYREADER_TYPE_UCHAR:
            return take<uint8> ();
        case PLYREADER_TYPE_UINT16:
            return take<uint16> ();
        case PLYREADER_TYPE_UINT32:
            return take<uint32> ();
        default:
            return take<uint64> ();
        }
    }

    uint64 read_unsigned_item (const int64& type) { return read_unsigned (type); }

    // Only zero bytes may follow the last value.
    void read_end () { mReader.read (EOS); }

private:
    template <class U>
    U take () {
        constexpr int64 r1x = int64 (sizeof (U));
        dynamic_assert (mRead + r1x <= mSize);
        mRead += r1x;
        const U r2x = mReader.read<U> ();
        if (!mLittleEndian)
            return r2x;
        if constexpr (std::is_same_v<U, uint8>)
            return byte_reverse8 (r2x);
        else if constexpr (std::is_same_v<U, uint16>)
            return byte_reverse16 (r2x);
        else if constexpr (std::is_same_v<U, uint32>)
            return byte_reverse32 (r2x);
        else
            return byte_reverse64 (r2x);
    }

    int64 mSize;
    int64 mRead;
    bool mLittleEndian;
    ByteReader<uint8> mReader;
};

// Builds the body tables and stores from a source.
class PlyReader::Implement::BodyBuilder {
public:
    explicit BodyBuilder (Implement& self) : mSelf (self) {}

    template <class SOURCE>
    void read (SOURCE& source) {
        Implement& r1x = mSelf;
        reserve_stores (source);
        const int64 r2x = r1x.mElement.length ();
        r1x.mBodyIndex = Array<Array<Array<int64>>> (r2x);
        r1x.mBodyType = Array<Array<int64>> (r2x);
        for (int64 e = 0; e < r2x; e++) {
            const ELEMENT& r3x = r1x.mElement[e];
            const int64 r4x = r3x.mProperty.length ();
            Array<Array<int64>>& r5x = r1x.mBodyIndex[e];
            Array<int64>& r6x = r1x.mBodyType[e];
            r5x = Array<Array<int64>> (r3x.mSize);
            r6x = Array<int64> (r4x);
            // The kinds follow from the header alone, so an element without
            // items still has them and a query of the right kind fails on
            // its item index.
            for (int64 p = 0; p < r4x; p++)
                r6x[p] = property_kind (r3x.mProperty[p]);
            for (int64 i = 0; i < r3x.mSize; i++) {
                Array<int64>& r7x = r5x[i];
                r7x = Array<int64> (r4x);
                for (int64 p = 0; p < r4x; p++) {
                    const PROPERTY& r8x = r3x.mProperty[p];
                    read_scalar (source, r8x.mType, r6x[p], r7x[p]);
                    if (r8x.mListType != 0)
                        read_list (source, r8x.mListType, r6x[p], r7x[p]);
                }
            }
        }
        source.read_end ();
    }

private:
    // Before anything is allocated, every element's items must fit in the
    // body at the fewest bytes an item takes; an item without properties
    // counts as one byte, so its count cannot outgrow the file either. The
    // stores are then made large enough for every scalar and every list.
    template <class SOURCE>
    void reserve_stores (const SOURCE& source) {
        Implement& r1x = mSelf;
        int64 r2x = source.room ();
        int64 r3x[6] = {0, 0, 0, 0, 0, 0};
        for (int64 e = 0; e < r1x.mElement.length (); e++) {
            const ELEMENT& r4x = r1x.mElement[e];
            int64 r5x = 0;
            int64 r6x[6] = {0, 0, 0, 0, 0, 0};
            for (int64 p = 0; p < r4x.mProperty.length (); p++) {
                const PROPERTY& r7x = r4x.mProperty[p];
                r5x += SOURCE::width (r7x.mType);
                r6x[type_class (r7x.mType) - 1]++;
                if (r7x.mListType != 0)
                    r6x[type_class (r7x.mListType) + 2]++;
            }
            const int64 r8x = r5x > 0 ? r5x : 1;
            check_room (r4x.mSize, r8x, r2x);
            r2x -= r4x.mSize * r8x;
            for (int64 k = 0; k < 6; k++)
                r3x[k] += r4x.mSize * r6x[k];
        }
        r1x.mValue = ArrayList<double> (r3x[0]);
        r1x.mIndex = ArrayList<int64> (r3x[1]);
        r1x.mByte = ArrayList<uint64> (r3x[2]);
        r1x.mValueList = ArrayList<Array<double>> (r3x[3]);
        r1x.mIndexList = ArrayList<Array<int64>> (r3x[4]);
        r1x.mByteList = ArrayList<Array<uint64>> (r3x[5]);
    }

    template <class SOURCE>
    void read_scalar (SOURCE& source, const int64& type, int64& kind, int64& slot) {
        Implement& r1x = mSelf;
        switch (type_class (type)) {
        case 1:
            slot = r1x.mValue.add (source.read_real (type));
            break;
        case 2:
            slot = r1x.mIndex.add (source.read_signed (type));
            break;
        default:
            slot = r1x.mByte.add (source.read_unsigned (type));
            break;
        }
        kind = scalar_kind (type);
    }

    // The count just stored (an unsigned one taken as int64) sizes the list.
    template <class SOURCE>
    void read_list (SOURCE& source, const int64& type, int64& kind, int64& slot) {
        Implement& r1x = mSelf;
        const int64 r2x = kind == PLYREADER_BODY_TYPE_INDEX ? r1x.mIndex[slot] : int64 (r1x.mByte[slot]);
        check_room (r2x, SOURCE::width (type), source.room ());
        switch (type_class (type)) {
        case 1: {
            Array<double> r3x = Array<double> (r2x);
            for (int64 k = 0; k < r2x; k++)
                r3x[k] = source.read_real (type);
            slot = r1x.mValueList.add (std::move (r3x));
            break;
        }
        case 2: {
            Array<int64> r3x = Array<int64> (r2x);
            for (int64 k = 0; k < r2x; k++)
                r3x[k] = source.read_signed (type);
            slot = r1x.mIndexList.add (std::move (r3x));
            break;
        }
        default: {
            Array<uint64> r3x = Array<uint64> (r2x);
            for (int64 k = 0; k < r2x; k++)
                r3x[k] = source.read_unsigned_item (type);
            slot = r1x.mByteList.add (std::move (r3x));
            break;
        }
        }
        kind = scalar_kind (type) + 0X100;
    }

    Implement& mSelf;
};

// The body starts inside the file: a header that ends at the end of the file
// fails here, even when no element has items.
void PlyReader::Implement::read_body_text () {
    TextSource rax = TextSource (view_from (mFileData, mBodyOffset));
    BodyBuilder (*this).read (rax);
}

void PlyReader::Implement::read_body_binary () {
    BinarySource rax = BinarySource (view_from (mFileData, mBodyOffset), mLittleEndian);
    BodyBuilder (*this).read (rax);
}

} // namespace ZORV

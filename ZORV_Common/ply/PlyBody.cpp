// The PLY body: every value of every item of every element, in header order,
// read from ASCII text or from binary data of either byte order. Both forms
// walk the body alike; a source reads one value of a given type.

#include "ply/PlyReaderImplement.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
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
        auto attribute = mReader.attribute ();
        attribute.modify_space (STRU8 (32), 1);
        attribute.modify_space (STRU8 (9), 1);
        attribute.modify_space (STRU8 (11), 1);
        attribute.modify_space (STRU8 (8), 1);
        attribute.modify_space (STRU8 (13), 2);
        attribute.modify_space (STRU8 (10), 2);
        attribute.modify_space (STRU8 (12), 2);
        mReader.read (GAP);
    }

    static int64 width (const int64& type) { return 1; }

    int64 room () const { return mRoom; }

    // Every text value is checked as it is read.
    void begin_run (const int64&) {}

    // A "float" keeps only single precision.
    double read_real (const int64& type) {
        double ret = 0;
        if (type == PLYREADER_TYPE_FLOAT) {
            float single;
            mReader.read (single);
            ret = single;
        } else {
            mReader.read (ret);
        }
        next ();
        return ret;
    }

    int64 read_signed (const int64& type) {
        int64 ret = 0;
        if (type == PLYREADER_TYPE_INT) {
            int narrow;
            mReader.read (narrow);
            ret = narrow;
        } else {
            mReader.read (ret);
        }
        next ();
        return ret;
    }

    // Unsigned values need only be non-negative; there is no upper bound.
    uint64 read_unsigned (const int64& type) {
        const auto value = read_integer ();
        if (type == PLYREADER_TYPE_UCHAR) {
            dynamic_assert_as ("r9x >= 0", value >= 0);
        } else if (type == PLYREADER_TYPE_UINT16) {
            dynamic_assert_as ("r10x >= 0", value >= 0);
        } else if (type == PLYREADER_TYPE_UINT32) {
            dynamic_assert_as ("r11x >= 0", value >= 0);
        } else {
            dynamic_assert_as ("r12x >= 0", value >= 0);
        }
        return uint64 (value);
    }

    uint64 read_unsigned_item (const int64& type) {
        const auto value = read_integer ();
        if (type == PLYREADER_TYPE_UCHAR) {
            dynamic_assert_as ("r18x >= 0", value >= 0);
        } else if (type == PLYREADER_TYPE_UINT16) {
            dynamic_assert_as ("r19x >= 0", value >= 0);
        } else if (type == PLYREADER_TYPE_UINT32) {
            dynamic_assert_as ("r20x >= 0", value >= 0);
        } else {
            dynamic_assert_as ("r21x >= 0", value >= 0);
        }
        return uint64 (value);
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

// Fixed-width values in the byte order of the body. A value that runs past
// the end of the body is refused: the header announced more than the file
// holds. A run of values whose widths are known is checked once
// (begin_run); inside a run that fits, each value is copied without a check.
class PlyReader::Implement::BinarySource {
public:
    BinarySource (Buffer<uint8, ARGC<-4>>&& body, const bool& little_endian)
        : mData (body.size () > 0 ? &body.get (0) : nullptr), mSize (body.size ()), mRead (0),
          mSwap (little_endian != (std::endian::native == std::endian::little)), mBody (std::move (body)) {}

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

    // The next values take width bytes in all: when they fit, they are read
    // unchecked; when not, each is checked and the one that runs over fails.
    void begin_run (const int64& width) { mChecked = width > room (); }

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
    void read_end () {
        ByteReader<uint8> reader = ByteReader<uint8> (view_from_here ());
        reader.read (EOS);
    }

private:
    template <class U>
    U take () {
        constexpr int64 value_bytes = int64 (sizeof (U));
        if (mChecked)
            dynamic_assert (mRead + value_bytes <= mSize);
        U ret;
        std::memcpy (&ret, mData + mRead, sizeof (U));
        mRead += value_bytes;
        if (mSwap)
            ret = swapped (ret);
        return ret;
    }

    template <class U>
    static U swapped (const U& value) {
        if constexpr (std::is_same_v<U, uint8>)
            return value;
        else if constexpr (std::is_same_v<U, uint16>)
            return __builtin_bswap16 (value);
        else if constexpr (std::is_same_v<U, uint32>)
            return __builtin_bswap32 (value);
        else
            return __builtin_bswap64 (value);
    }

    Buffer<uint8, ARGC<-4>> view_from_here () const {
        if (mRead >= mSize)
            return Buffer<uint8, ARGC<-4>> ();
        return Buffer<uint8, ARGC<-4>> (BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (mData + mRead),
                                        mSize - mRead);
    }

    const uint8* mData;
    int64 mSize;
    int64 mRead;
    // The body's byte order is not the processor's.
    bool mSwap;
    bool mChecked = true;
    Buffer<uint8, ARGC<-4>> mBody;
};

namespace {

// The stores of the three value classes, in the order of type_class - 1.
constexpr int64 STORE_COUNT = 3;

// The items of all lists of one class, in reading order, in a block that
// grows by doubling. Each list array views its items from the moment they
// are read; when the block moves, the arrays made so far are moved with it.
template <class T>
class ListItems {
public:
    ListItems (Array<Array<T>>& lists, const int64& guess) : mLists (lists) {
        if (lists.size () > 0)
            mItems = Buffer<T> (std::max<int64> (guess, 16));
    }

    // The list at slot gets count items; returns where they go.
    T* append (const int64& slot, const int64& count) {
        if (count == 0)
            return nullptr;
        if (mLength + count > mItems.size ())
            grow (mLength + count);
        T* const ret = &mItems.get (0) + mLength;
        mLists[slot] = Array<T> (BUFFER_VIEW_TAG (), reinterpret_cast<T (*)[]> (ret), count);
        mLength += count;
        return ret;
    }

    // The block, which no list array can outlive, goes to its keeper.
    void finish (Buffer<T>& items) { items = std::move (mItems); }

private:
    void grow (const int64& least) {
        Buffer<T> grown = Buffer<T> (std::max (mItems.size () * 2, least));
        if (mLength > 0) {
            const T* const old_items = &mItems.get (0);
            T* const new_items = &grown.get (0);
            std::memcpy (new_items, old_items, std::size_t (mLength) * sizeof (T));
            for (int64 k = 0; k < mLists.size (); k++) {
                Array<T>& list = mLists[k];
                if (list.size () == 0)
                    continue;
                T* const moved_items = new_items + (&list[0] - old_items);
                list = Array<T> (BUFFER_VIEW_TAG (), reinterpret_cast<T (*)[]> (moved_items), list.size ());
            }
        }
        mItems = std::move (grown);
    }

    Array<Array<T>>& mLists;
    Buffer<T> mItems;
    int64 mLength = 0;
};

} // namespace

// Builds the body tables and stores from a source.
class PlyReader::Implement::BodyBuilder {
public:
    explicit BodyBuilder (Implement& self) : mSelf (self) {}

    template <class SOURCE>
    void read (SOURCE& source) {
        Implement& self = mSelf;
        const int64 element_count = self.mElement.length ();
        reserve_stores (source);
        ListItems<double> value_items = ListItems<double> (self.mValueList, item_guess (source, self.mValueList));
        ListItems<int64> index_items = ListItems<int64> (self.mIndexList, item_guess (source, self.mIndexList));
        ListItems<uint64> byte_items = ListItems<uint64> (self.mByteList, item_guess (source, self.mByteList));
        // Where the body stops parsing, for the message.
        int64 e = 0;
        int64 i = 0;
        try {
            for (e = 0; e < element_count; e++) {
                const int64 item_count = self.mElement[e].mSize;
                const Array<STEP> step_array = steps_of (e, SOURCE::width);
                const int64 step_count = step_array.size ();
                // An element without properties has nothing to read, however
                // many items it has.
                if (step_count == 0)
                    continue;
                const STEP* const steps = &step_array[0];
                for (i = 0; i < item_count; i++) {
                    source.begin_run (steps[0].mRun);
                    for (int64 p = 0; p < step_count; p++) {
                        const STEP& step = steps[p];
                        const int64 slot = step.mFirst + i * step.mStride;
                        if (step.mListType == 0) {
                            read_scalar (source, step.mType, slot);
                            continue;
                        }
                        const int64 count = read_count (source, step.mType);
                        const int64 item_width = SOURCE::width (step.mListType);
                        check_room (count, item_width, source.room ());
                        // A negative count is refused as the array of its length
                        // would refuse it.
                        if (count != 0)
                            check_list_length (count);
                        source.begin_run (count * item_width);
                        switch (type_class (step.mListType)) {
                        case 1:
                            read_list (source, step.mListType, count, slot, value_items);
                            break;
                        case 2:
                            read_list (source, step.mListType, count, slot, index_items);
                            break;
                        default:
                            read_list (source, step.mListType, count, slot, byte_items);
                            break;
                        }
                        source.begin_run (step.mRunAfter);
                    }
                }
            }
        } catch (const Exception&) {
            self.mProblem =
                String<char>::make ("invalid data in element ", message_text (self.mElement[e].mName), " at item ", i);
            throw;
        }
        try {
            source.read_end ();
        } catch (const Exception&) {
            self.mProblem = String<char> (Plain<char> ("data after the last element"));
            throw;
        }
        value_items.finish (self.mValueListItem);
        index_items.finish (self.mIndexListItem);
        byte_items.finish (self.mByteListItem);
    }

private:
    // One property as the read loop walks it: its types, its column, and
    // the bytes of the values from it up to and including the next list's
    // count (mRun), or from the property after its list on (mRunAfter).
    // List items are checked against the room on their own.
    struct STEP {
        int64 mType = 0;
        int64 mListType = 0;
        int64 mFirst = 0;
        int64 mStride = 0;
        int64 mRun = 0;
        int64 mRunAfter = 0;
    };

    template <class WIDTH>
    Array<STEP> steps_of (const int64& element_index, WIDTH&& width) const {
        const Implement& self = mSelf;
        const ELEMENT& element = self.mElement[element_index];
        const int64 property_count = element.mProperty.length ();
        Array<STEP> ret = Array<STEP> (property_count);
        int64 run = 0;
        for (int64 p = property_count - 1; p >= 0; p--) {
            const PROPERTY& property = element.mProperty[p];
            STEP& step = ret[p];
            step.mType = property.mType;
            step.mListType = property.mListType;
            step.mFirst = self.mBodyColumn[element_index][p].mFirst;
            step.mStride = self.mBodyColumn[element_index][p].mStride;
            step.mRunAfter = run;
            run = property.mListType != 0 ? width (property.mType) : run + width (property.mType);
            step.mRun = run;
        }
        return ret;
    }

    static void check_list_length (const int64& len) { dynamic_assert (len > 0); }

    // A first size of the item block: a few items per list, never more than
    // the rest of the body can hold.
    template <class SOURCE, class T>
    static int64 item_guess (const SOURCE& source, const Array<Array<T>>& lists) {
        const int64 room = source.room ();
        return lists.size () < room / 4 ? lists.size () * 4 : room;
    }

    // Before anything is allocated, every element's items must fit in the
    // body at the fewest bytes an item takes; an item without properties
    // counts as one byte, so its count cannot outgrow the file either. The
    // stores are then made exactly large enough for every scalar and every
    // list, and each property gets its column.
    template <class SOURCE>
    void reserve_stores (const SOURCE& source) {
        Implement& self = mSelf;
        const int64 element_count = self.mElement.length ();
        self.mBodyColumn = Array<Array<COLUMN>> (element_count);
        self.mBodyType = Array<Array<int64>> (element_count);
        int64 room = source.room ();
        int64 store_sizes[6] = {0, 0, 0, 0, 0, 0};
        for (int64 e = 0; e < element_count; e++) {
            const ELEMENT& element = self.mElement[e];
            const int64 property_count = element.mProperty.length ();
            int64 item_bytes = 0;
            int64 item_slots[6] = {0, 0, 0, 0, 0, 0};
            Array<COLUMN>& columns = self.mBodyColumn[e];
            Array<int64>& kinds = self.mBodyType[e];
            columns = Array<COLUMN> (property_count);
            kinds = Array<int64> (property_count);
            // The kinds follow from the header alone, so an element without
            // items still has them and a query of the right kind fails on
            // its item index.
            for (int64 p = 0; p < property_count; p++) {
                const PROPERTY& property = element.mProperty[p];
                item_bytes += SOURCE::width (property.mType);
                kinds[p] = property_kind (property);
                const int64 store = store_of (property);
                columns[p].mFirst = item_slots[store];
                item_slots[store]++;
            }
            const int64 fewest_bytes = item_bytes > 0 ? item_bytes : 1;
            check_element_room (element, fewest_bytes, room);
            room -= element.mSize * fewest_bytes;
            for (int64 p = 0; p < property_count; p++) {
                const int64 store = store_of (element.mProperty[p]);
                columns[p].mFirst += store_sizes[store];
                columns[p].mStride = item_slots[store];
            }
            for (int64 k = 0; k < 6; k++)
                store_sizes[k] += element.mSize * item_slots[k];
        }
        self.mValue = Array<double> (store_sizes[0]);
        self.mIndex = Array<int64> (store_sizes[1]);
        self.mByte = Array<uint64> (store_sizes[2]);
        self.mValueList = Array<Array<double>> (store_sizes[3]);
        self.mIndexList = Array<Array<int64>> (store_sizes[4]);
        self.mByteList = Array<Array<uint64>> (store_sizes[5]);
    }

    // An element's items at width bytes each must fit in room.
    void check_element_room (const ELEMENT& element, const int64& width, const int64& room) {
        try {
            check_room (element.mSize, width, room);
        } catch (const Exception&) {
            mSelf.mProblem = String<char>::make ("element ", message_text (element.mName), " count ", element.mSize,
                                                 " exceeds the data in the file");
            throw;
        }
    }

    // 0 to 2 for the scalar stores, 3 to 5 for the list stores.
    static int64 store_of (const PROPERTY& property) {
        if (property.mListType != 0)
            return type_class (property.mListType) - 1 + STORE_COUNT;
        return type_class (property.mType) - 1;
    }

    template <class SOURCE>
    void read_scalar (SOURCE& source, const int64& type, const int64& slot) {
        Implement& self = mSelf;
        switch (type_class (type)) {
        case 1:
            self.mValue[slot] = source.read_real (type);
            break;
        case 2:
            self.mIndex[slot] = source.read_signed (type);
            break;
        default:
            self.mByte[slot] = source.read_unsigned (type);
            break;
        }
    }

    // A list's count, read with the rules of its type; an unsigned one is
    // taken as int64.
    template <class SOURCE>
    static int64 read_count (SOURCE& source, const int64& type) {
        if (type_class (type) == 2)
            return source.read_signed (type);
        return int64 (source.read_unsigned (type));
    }

    template <class SOURCE, class T>
    static void read_list (SOURCE& source, const int64& type, const int64& count, const int64& slot,
                           ListItems<T>& items) {
        T* const list_items = items.append (slot, count);
        for (int64 k = 0; k < count; k++) {
            if constexpr (std::is_same_v<T, double>)
                list_items[k] = source.read_real (type);
            else if constexpr (std::is_same_v<T, int64>)
                list_items[k] = source.read_signed (type);
            else
                list_items[k] = source.read_unsigned_item (type);
        }
    }

    Implement& mSelf;
};

// The body starts inside the file: a header that ends at the end of the file
// fails here, even when no element has items.
void PlyReader::Implement::read_body_text () {
    TextSource source = TextSource (view_from (mFileData, mBodyOffset));
    BodyBuilder (*this).read (source);
}

void PlyReader::Implement::read_body_binary () {
    BinarySource source = BinarySource (view_from (mFileData, mBodyOffset), mLittleEndian);
    BodyBuilder (*this).read (source);
}

} // namespace ZORV

/*
 * Reads a PLY file during construction, header first and then the body, and answers queries from
 * one store per kind of value. The public PlyReader checks its reference and forwards to
 * Implement. There read_content chooses the text or binary body reader by the header's format. A
 * value query tests the property's kind, and slot_of then turns the element, item and property
 * indices into one position in the store of that kind. When parsing fails, the reason gathered in
 * mProblem is handed out through PARSE_FAILURE before the exception goes on.
 */
#include "PlyReader.hpp"
#include "ply/PlyReaderImplement.hpp"

#include "qob_filesystem.hpp"

#include <algorithm>

namespace ZORV {

using namespace QOB;

PlyReader::PlyReader (const String<char>& path) : mThis (StrongRef<Implement>::make (path).rebind<Abstract> ()) {}

// The reader fills failure before its exception passes through here, so a caller that catches it
// can read the reason although no PlyReader was made.
PlyReader::PlyReader (const String<char>& path, PARSE_FAILURE& failure)
    : mThis (StrongRef<Implement>::make (path, failure).rebind<Abstract> ()) {}

// The bytes are moved into the reader, so the caller gives up its buffer, whether or not the parse
// succeeds.
PlyReader::PlyReader (Buffer<uint8>&& data, PARSE_FAILURE& failure)
    : mThis (StrongRef<Implement>::make (std::move (data), failure).rebind<Abstract> ()) {}

// The queries below call this before they use mThis, so an empty reference stops at this
// assertion.
void PlyReader::check_avaliable (const StrongRef<Abstract>& pointer) {
    dynamic_assert (pointer.exist ());
}

int64 PlyReader::find_element (const String<char>& name) const {
    check_avaliable (mThis);
    return mThis.to ().find_element (name);
}

int64 PlyReader::element_size (const int64& element_index) const {
    check_avaliable (mThis);
    return mThis.to ().element_size (element_index);
}

int64 PlyReader::find_property (const int64& element_index, const String<char>& name) const {
    check_avaliable (mThis);
    return mThis.to ().find_property (element_index, name);
}

// The result refers to the reader's own store, so it must not be used after the last handle that
// shares the reader is gone. The same holds for the other queries that return a reference.
const double& PlyReader::get_value (const int64& element_index, const int64& item_index,
                                    const int64& property_index) const {
    check_avaliable (mThis);
    return mThis.to ().get_value (element_index, item_index, property_index);
}

const Array<double>& PlyReader::get_value_list (const int64& element_index, const int64& item_index,
                                                const int64& property_index) const {
    check_avaliable (mThis);
    return mThis.to ().get_value_list (element_index, item_index, property_index);
}

const int64& PlyReader::get_index (const int64& element_index, const int64& item_index,
                                   const int64& property_index) const {
    check_avaliable (mThis);
    return mThis.to ().get_index (element_index, item_index, property_index);
}

const Array<int64>& PlyReader::get_index_list (const int64& element_index, const int64& item_index,
                                               const int64& property_index) const {
    check_avaliable (mThis);
    return mThis.to ().get_index_list (element_index, item_index, property_index);
}

const uint64& PlyReader::get_byte (const int64& element_index, const int64& item_index,
                                   const int64& property_index) const {
    check_avaliable (mThis);
    return mThis.to ().get_byte (element_index, item_index, property_index);
}

const Array<uint64>& PlyReader::get_byte_list (const int64& element_index, const int64& item_index,
                                               const int64& property_index) const {
    check_avaliable (mThis);
    return mThis.to ().get_byte_list (element_index, item_index, property_index);
}

// Has no PARSE_FAILURE to fill: a caller of this form gets the exception without the reason kept
// in mProblem.
PlyReader::Implement::Implement (const String<char>& path) {
    mFileData = FileSystemProc::load_file (path);
    read_content ();
}

// The file is loaded before the delegated constructor enters its try block, so a file that cannot
// be loaded leaves failure as it was.
PlyReader::Implement::Implement (const String<char>& path, PARSE_FAILURE& failure)
    : Implement (FileSystemProc::load_file (path), failure) {}

PlyReader::Implement::Implement (Buffer<uint8>&& data, PARSE_FAILURE& failure) {
    mFileData = std::move (data);
    // The handler stands inside the constructor's body, where the members are still alive, so it
    // can read mProblem and mBodyOffset. An exception of another type than Exception passes
    // without a reason.
    try {
        read_content ();
    } catch (const Exception&) {
        // Only the start of the body fails before any part of the reader
        // says why: there is no body after the header.
        failure.mProblem =
            mProblem.empty () ? String<char>::make ("no body after the header at byte ", mBodyOffset) : mProblem;
        // Passed on unchanged. The object is never completed and its members are destroyed, which
        // is why the reason was copied into failure first.
        throw;
    }
}

// The header must come first, because the choice below depends on the format it names. The
// comparison is exact, so "ASCII" in upper case counts as unknown.
void PlyReader::Implement::read_content () {
    read_header ();
    if (mFormat == String<uint8> (Plain<uint8> ("ascii"))) {
        read_body_text ();
    } else if (mFormat == String<uint8> (Plain<uint8> ("binary_big_endian"))) {
        // The byte order is set before the body is read, since both binary formats share one body
        // reader.
        mLittleEndian = false;
        read_body_binary ();
    } else if (mFormat == String<uint8> (Plain<uint8> ("binary_little_endian"))) {
        mLittleEndian = true;
        read_body_binary ();
    } else {
        // Set before the assertion, because the constructor's handler copies mProblem once the
        // failure arrives there.
        mProblem = String<char>::make ("unknown format ", message_text (mFormat));
        dynamic_assert (false);
    }
}

// Copies at most the first 256 bytes, one char per byte and without converting them: a word of 300
// bytes loses its last 44, and "ascii" stays whole.
String<char> message_text (const String<uint8>& word) {
    // Room for the rest of any message that quotes it.
    constexpr int64 LIMIT = 256;
    const int64 length = std::min (word.length (), LIMIT);
    String<char> ret = String<char> (length);
    for (int64 i = 0; i < length; i++)
        ret.get (i) = char (word.get (i));
    return ret;
}

// The name is converted to the text type that the set is asked with. An unknown name gives
// VAR_NONE, which the caller must test for before using the result as an index.
int64 PlyReader::Implement::find_element (const String<char>& name) const {
    return mElementSet.map (StringProc::cvt_u16s_u8s (StringProc::cvt_as_ws (name)));
}

int64 PlyReader::Implement::element_size (const int64& element_index) const {
    return mElement[element_index].mSize;
}

// The answer is a position within this one element, so it must not be used with another element,
// even one that has a property of the same name.
int64 PlyReader::Implement::find_property (const int64& element_index, const String<char>& name) const {
    const ELEMENT& element = mElement[element_index];
    return element.mPropertySet.map (StringProc::cvt_u16s_u8s (StringProc::cvt_as_ws (name)));
}

// Each query tests the element and property index and the kind first, then
// the item index, and converts nothing: a value is read only by the query of
// its own kind.

namespace {

// The items of one element, checked as any array index is.
struct ITEM_RANGE {
    int64 mSize;

    int64 size () const { return mSize; }

    // With a size of 3 the indices 0, 1 and 2 pass, while -1 and 3 fail; with a size of 0 no index
    // passes.
    void check (const int64& index) const { dynamic_assert (index >= 0 && index < size ()); }
};

} // namespace

// The position is the column's first slot plus item_index strides: with mFirst 2 and mStride 6,
// item 0 is at slot 2 and item 4 at 2 + 4 * 6 = 26. The item is checked against its element first,
// because an index too large could still fall inside the store, on a value of another element. The
// position counts in the store of the property's own kind, so callers test the kind before they
// use it.
int64 PlyReader::Implement::slot_of (const int64& element_index, const int64& item_index,
                                     const int64& property_index) const {
    ITEM_RANGE{mElement[element_index].mSize}.check (item_index);
    const COLUMN& column = mBodyColumn[element_index][property_index];
    return column.mFirst + item_index * column.mStride;
}

const double& PlyReader::Implement::get_value (const int64& element_index, const int64& item_index,
                                               const int64& property_index) const {
    dynamic_assert (mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_VALUE);
    return mValue[slot_of (element_index, item_index, property_index)];
}

// One slot of this store holds the whole list of one item, so the stride counts lists and not the
// numbers in them.
const Array<double>& PlyReader::Implement::get_value_list (const int64& element_index, const int64& item_index,
                                                           const int64& property_index) const {
    dynamic_assert (mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_VALUE_LIST);
    return mValueList[slot_of (element_index, item_index, property_index)];
}

const int64& PlyReader::Implement::get_index (const int64& element_index, const int64& item_index,
                                              const int64& property_index) const {
    dynamic_assert (mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_INDEX);
    return mIndex[slot_of (element_index, item_index, property_index)];
}

const Array<int64>& PlyReader::Implement::get_index_list (const int64& element_index, const int64& item_index,
                                                          const int64& property_index) const {
    dynamic_assert (mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_INDEX_LIST);
    return mIndexList[slot_of (element_index, item_index, property_index)];
}

// Values of this kind are handed out as uint64, whatever width the file gave them.
const uint64& PlyReader::Implement::get_byte (const int64& element_index, const int64& item_index,
                                              const int64& property_index) const {
    dynamic_assert (mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_BYTE);
    return mByte[slot_of (element_index, item_index, property_index)];
}

const Array<uint64>& PlyReader::Implement::get_byte_list (const int64& element_index, const int64& item_index,
                                                          const int64& property_index) const {
    dynamic_assert (mBodyType[element_index][property_index] == PLYREADER_BODY_TYPE_BYTE_LIST);
    return mByteList[slot_of (element_index, item_index, property_index)];
}

} // namespace ZORV

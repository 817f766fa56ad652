// The PLY header: "ply", the "format" line, then "element", "property" and
// "comment" statements up to "end_header". Statements need no line end
// between them, but no line may begin with white space.

#include "ply/PlyReaderImplement.hpp"

namespace ZORV {

using namespace QOB;

namespace {

// The regular reader over the file, with the count of characters consumed so
// far: the body begins where the header's last line feed was consumed.
class HeaderCursor {
public:
    explicit HeaderCursor (const Buffer<uint8>& data)
        : mReader (view_of (data)), mTempRis (keep_byte_order_mark (mReader, data), 2), mPosition (0) {}

    int64 position () const { return mPosition; }

    void read_literal (const Plain<uint8>& text) {
        mTempRis.read (text);
        mPosition += text.size ();
    }

    String<uint8> read_word () {
        mTempRis.read (word);
        return take_token ();
    }

    String<uint8> read_number () {
        mTempRis.read (number);
        return take_token ();
    }

    void skip_spaces () { skip_kind (1); }

    void skip_line_ends () { skip_kind (2); }

    // Checks the rest of the line for control characters and steps over it
    // as raw text: a backslash in a comment is no escape.
    void skip_rest_of_line () {
        mTempRis.read (line);
        const auto attribute = mReader.attribute ();
        while (mTempRis[0] != STRU8 (0) && !attribute.varify_space (mTempRis[0], 2))
            step ();
    }

    // A line feed, or a carriage return and a line feed, must follow at once.
    void read_header_end () {
        if (mTempRis[0] == STRU8 ('\r') && mTempRis[1] == STRU8 ('\n'))
            step ();
        dynamic_assert (mTempRis[0] == STRU8 ('\n'));
        step ();
    }

private:
    static Buffer<uint8, ARGC<-4>> view_of (const Buffer<uint8>& data) {
        if (data.size () == 0)
            return Buffer<uint8, ARGC<-4>> ();
        return Buffer<uint8, ARGC<-4>> (BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (&data.get (0)),
                                        data.size ());
    }

    // The regular reader skips a byte-order mark, which a PLY file may not
    // have: stepping over the mark's first byte leaves the rest of it for the
    // "ply" literal to refuse.
    static PhanRef<TextReader<uint8>> keep_byte_order_mark (TextReader<uint8>& reader, const Buffer<uint8>& data) {
        const auto has_mark = data.size () >= 3 && data.get (0) == 0XEF && data.get (1) == 0XBB && data.get (2) == 0XBF;
        if (has_mark) {
            uint8 mark_byte;
            reader.read (mark_byte);
        }
        return PhanRef<TextReader<uint8>> (reader);
    }

    // Words and number tokens hold no backslash, so the token's length is
    // the count of characters consumed.
    String<uint8> take_token () {
        String<uint8> ret;
        mTempRis.read (ret);
        mPosition += ret.length ();
        return ret;
    }

    void skip_kind (const int32& kind) {
        const auto attribute = mReader.attribute ();
        while (attribute.varify_space (mTempRis[0], kind))
            step ();
    }

    void step () {
        ++mTempRis;
        mPosition++;
    }

    TextReader<uint8> mReader;
    RegularReader mTempRis;
    int64 mPosition;
};

Set<String<uint8>> type_table (const bool& counts_only) {
    Set<String<uint8>> ret = Set<String<uint8>> (8);
    if (!counts_only) {
        ret.add (String<uint8> (Plain<uint8> ("float")), PLYREADER_TYPE_FLOAT);
        ret.add (String<uint8> (Plain<uint8> ("double")), PLYREADER_TYPE_DOUBLE);
    }
    ret.add (String<uint8> (Plain<uint8> ("int")), PLYREADER_TYPE_INT);
    ret.add (String<uint8> (Plain<uint8> ("int64")), PLYREADER_TYPE_INT64);
    ret.add (String<uint8> (Plain<uint8> ("uchar")), PLYREADER_TYPE_UCHAR);
    ret.add (String<uint8> (Plain<uint8> ("uint16")), PLYREADER_TYPE_UINT16);
    ret.add (String<uint8> (Plain<uint8> ("uint32")), PLYREADER_TYPE_UINT32);
    ret.add (String<uint8> (Plain<uint8> ("uint64")), PLYREADER_TYPE_UINT64);
    return ret;
}

// The whole token must be a decimal integer of int64 ("+" allowed), not below 0.
int64 element_count (const String<uint8>& token) {
    TextReader<uint8> reader = TextReader<uint8> (token.raw ());
    int64 count = 0;
    reader.read (count);
    reader.read (EOS);
    dynamic_assert_as ("r3x >= 0", count >= 0);
    return count;
}

bool is_keyword (const String<uint8>& word, const Plain<uint8>& keyword) {
    return word == String<uint8> (keyword);
}

} // namespace

void PlyReader::Implement::read_header () {
    HeaderCursor cursor = HeaderCursor (mFileData);
    try {
        cursor.read_literal (Plain<uint8> ("ply"));
        cursor.skip_spaces ();
        cursor.skip_line_ends ();
        cursor.read_literal (Plain<uint8> ("format"));
        cursor.skip_spaces ();
        mFormat = cursor.read_word ();
        // The version text is not looked at.
        cursor.skip_rest_of_line ();
        cursor.skip_spaces ();
        cursor.skip_line_ends ();
        const Set<String<uint8>> types = type_table (false);
        const Set<String<uint8>> count_types = type_table (true);
        int64 ix = VAR_NONE;
        // The properties of the element being read gather in one list, and each
        // element keeps a list of exactly its own: a list of its own from the
        // first property would take a pool of 256 slots, so a header of many
        // small elements took gigabytes.
        ArrayList<PROPERTY> gathered;
        const auto keep_properties = [&] () {
            if (ix == VAR_NONE)
                return;
            ArrayList<PROPERTY>& properties = mElement[ix].mProperty;
            properties = ArrayList<PROPERTY> (gathered.length ());
            for (int64 i = 0; i < gathered.length (); i++)
                properties.add (std::move (gathered[i]));
            gathered.clear ();
        };
        while (true) {
            const String<uint8> keyword = cursor.read_word ();
            if (is_keyword (keyword, Plain<uint8> ("end_header"))) {
                keep_properties ();
                cursor.read_header_end ();
                mBodyOffset = cursor.position ();
                break;
            }
            cursor.skip_spaces ();
            if (is_keyword (keyword, Plain<uint8> ("element"))) {
                keep_properties ();
                ix = mElement.add ();
                ELEMENT& element = mElement[ix];
                element.mName = cursor.read_word ();
                cursor.skip_spaces ();
                element.mSize = element_count (cursor.read_number ());
            } else if (is_keyword (keyword, Plain<uint8> ("property"))) {
                dynamic_assert (ix != VAR_NONE);
                const String<uint8> type_word = cursor.read_word ();
                if (is_keyword (type_word, Plain<uint8> ("list"))) {
                    cursor.skip_spaces ();
                    PROPERTY& property = gathered[gathered.add ()];
                    const auto count_type = count_types.map (cursor.read_word ());
                    dynamic_assert_as ("r4x != VAR_NONE", count_type != VAR_NONE);
                    property.mType = count_type;
                    cursor.skip_spaces ();
                    const auto item_type = types.map (cursor.read_word ());
                    dynamic_assert_as ("r5x != VAR_NONE", item_type != VAR_NONE);
                    property.mListType = item_type;
                    cursor.skip_spaces ();
                    property.mName = cursor.read_word ();
                } else {
                    PROPERTY& property = gathered[gathered.add ()];
                    const auto scalar_type = types.map (type_word);
                    dynamic_assert_as ("r6x != VAR_NONE", scalar_type != VAR_NONE);
                    property.mType = scalar_type;
                    cursor.skip_spaces ();
                    property.mListType = 0;
                    property.mName = cursor.read_word ();
                }
            } else if (is_keyword (keyword, Plain<uint8> ("comment"))) {
                cursor.skip_rest_of_line ();
            } else {
                dynamic_assert (false);
            }
            cursor.skip_spaces ();
            cursor.skip_line_ends ();
        }
    } catch (const Exception&) {
        mProblem = String<char>::make ("invalid header at byte ", cursor.position ());
        throw;
    }
    // Name tables: a duplicated name keeps the index of its first holder.
    for (int64 i = 0; i < mElement.length (); i++) {
        ELEMENT& element = mElement[i];
        element.mProperty.remap ();
        element.mPropertySet = Set<String<uint8>> (element.mProperty.length ());
        for (int64 j = 0; j < element.mProperty.length (); j++)
            element.mPropertySet.add (element.mProperty[j].mName, j);
    }
    mElement.remap ();
    mElementSet = Set<String<uint8>> (mElement.length ());
    for (int64 i = 0; i < mElement.length (); i++)
        mElementSet.add (mElement[i].mName, i);
}

} // namespace ZORV

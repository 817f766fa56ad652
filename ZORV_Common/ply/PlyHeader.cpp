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
        const auto r1x = mReader.attribute ();
        while (mTempRis[0] != STRU8 (0) && !r1x.varify_space (mTempRis[0], 2))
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
        const auto r1x = data.size () >= 3 && data.get (0) == 0XEF && data.get (1) == 0XBB && data.get (2) == 0XBF;
        if (r1x) {
            uint8 r2x;
            reader.read (r2x);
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
        const auto r1x = mReader.attribute ();
        while (r1x.varify_space (mTempRis[0], kind))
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
    TextReader<uint8> rax = TextReader<uint8> (token.raw ());
    int64 r3x = 0;
    rax.read (r3x);
    rax.read (EOS);
    dynamic_assert_as ("r3x >= 0", r3x >= 0);
    return r3x;
}

bool is_keyword (const String<uint8>& word, const Plain<uint8>& keyword) {
    return word == String<uint8> (keyword);
}

} // namespace

void PlyReader::Implement::read_header () {
    HeaderCursor rax = HeaderCursor (mFileData);
    try {
        rax.read_literal (Plain<uint8> ("ply"));
        rax.skip_spaces ();
        rax.skip_line_ends ();
        rax.read_literal (Plain<uint8> ("format"));
        rax.skip_spaces ();
        mFormat = rax.read_word ();
        // The version text is not looked at.
        rax.skip_rest_of_line ();
        rax.skip_spaces ();
        rax.skip_line_ends ();
        const Set<String<uint8>> types = type_table (false);
        const Set<String<uint8>> count_types = type_table (true);
        int64 ix = VAR_NONE;
        // The properties of the element being read gather in one list, and each
        // element keeps a list of exactly its own: a list of its own from the
        // first property would take a pool of 256 slots, so a header of many
        // small elements took gigabytes.
        ArrayList<PROPERTY> rbx;
        const auto keep_properties = [&] () {
            if (ix == VAR_NONE)
                return;
            ArrayList<PROPERTY>& r1x = mElement[ix].mProperty;
            r1x = ArrayList<PROPERTY> (rbx.length ());
            for (int64 i = 0; i < rbx.length (); i++)
                r1x.add (std::move (rbx[i]));
            rbx.clear ();
        };
        while (true) {
            const String<uint8> keyword = rax.read_word ();
            if (is_keyword (keyword, Plain<uint8> ("end_header"))) {
                keep_properties ();
                rax.read_header_end ();
                mBodyOffset = rax.position ();
                break;
            }
            rax.skip_spaces ();
            if (is_keyword (keyword, Plain<uint8> ("element"))) {
                keep_properties ();
                ix = mElement.add ();
                ELEMENT& r1x = mElement[ix];
                r1x.mName = rax.read_word ();
                rax.skip_spaces ();
                r1x.mSize = element_count (rax.read_number ());
            } else if (is_keyword (keyword, Plain<uint8> ("property"))) {
                dynamic_assert (ix != VAR_NONE);
                const String<uint8> r2x = rax.read_word ();
                if (is_keyword (r2x, Plain<uint8> ("list"))) {
                    rax.skip_spaces ();
                    PROPERTY& r3x = rbx[rbx.add ()];
                    const auto r4x = count_types.map (rax.read_word ());
                    dynamic_assert_as ("r4x != VAR_NONE", r4x != VAR_NONE);
                    r3x.mType = r4x;
                    rax.skip_spaces ();
                    const auto r5x = types.map (rax.read_word ());
                    dynamic_assert_as ("r5x != VAR_NONE", r5x != VAR_NONE);
                    r3x.mListType = r5x;
                    rax.skip_spaces ();
                    r3x.mName = rax.read_word ();
                } else {
                    PROPERTY& r3x = rbx[rbx.add ()];
                    const auto r6x = types.map (r2x);
                    dynamic_assert_as ("r6x != VAR_NONE", r6x != VAR_NONE);
                    r3x.mType = r6x;
                    rax.skip_spaces ();
                    r3x.mListType = 0;
                    r3x.mName = rax.read_word ();
                }
            } else if (is_keyword (keyword, Plain<uint8> ("comment"))) {
                rax.skip_rest_of_line ();
            } else {
                dynamic_assert (false);
            }
            rax.skip_spaces ();
            rax.skip_line_ends ();
        }
    } catch (const Exception&) {
        mProblem = String<char>::make ("invalid header at byte ", rax.position ());
        throw;
    }
    // Name tables: a duplicated name keeps the index of its first holder.
    for (int64 i = 0; i < mElement.length (); i++) {
        ELEMENT& r1x = mElement[i];
        r1x.mProperty.remap ();
        r1x.mPropertySet = Set<String<uint8>> (r1x.mProperty.length ());
        for (int64 j = 0; j < r1x.mProperty.length (); j++)
            r1x.mPropertySet.add (r1x.mProperty[j].mName, j);
    }
    mElement.remap ();
    mElementSet = Set<String<uint8>> (mElement.length ());
    for (int64 i = 0; i < mElement.length (); i++)
        mElementSet.add (mElement[i].mName, i);
}

} // namespace ZORV

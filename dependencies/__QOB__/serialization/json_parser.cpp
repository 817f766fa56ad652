#include "serialization/json_parser.hpp"
#include "serialization/recursive_counter.hpp"

#include <cstring>
#include <utility>
#include <vector>

namespace QOB {

struct JsonParser::Private {
    using RecursiveCounter = QOB::Private::RecursiveCounter<DEFAULT_RECURSIVE_SIZE>;

    class InitializeLambda;
};

// The state of one parse; it lives only inside make.
class JsonParser::Private::InitializeLambda {
public:
    InitializeLambda (JsonParser& target, const Buffer<uint8, ARGC<-4>>& text)
        : mTarget (target), mReader (Buffer<uint8, ARGC<-4>> (text)), mRis (PhanRef<TextReader<uint8>> (mReader), 2) {}

    void generate () {
        prepare ();
        ris ().read (GAP);
        int64 root = VAR_NONE;
        if (ris ().get (0) != 0) {
            update_shift_e4 (VAR_NONE);
            root = mLatestIndex;
        }
        ris ().read (GAP);
        update_shift_e12 ();
        // An empty text, or white space only, has no root.
        dynamic_assert (root == 0);
        refresh ();
    }

private:
    RegularReader& ris () { return mRis; }

    NODE_PACK& node (const int64& index) { return mNodeTree.get (index); }

    void prepare () {
        mRecursiveCounter.mSelf = 0;
        mArrayTemplate = SoftSet<int64> (0);
        mObjectTemplate = SoftSet<String<uint8>> (0);
        mNodeTree.clear ();
    }

    int64 new_node (const int64& parent, const int64& clazz) {
        const int64 ret = mNodeTree.add ();
        NODE_PACK& r1x = node (ret);
        r1x.mClazz = clazz;
        r1x.mParent = parent;
        return ret;
    }

    // One value, whatever its kind.
    void update_shift_e4 (const int64& parent) {
        ScopedGuard<RecursiveCounter> guard (mRecursiveCounter);
        const uint8 top = ris ().get (0);
        int64 ix = VAR_NONE;
        if (top == '+' || top == '-' || (top >= '0' && top <= '9')) {
            ix = new_node (parent, NODE_CLAZZ_STRING);
            ris ().read (number);
            ris ().read (mLatestString);
            node (ix).mValue = AnyRef<String<uint8>>::make (std::move (mLatestString));
        } else if (top == 't' || top == 'T' || top == 'f' || top == 'F') {
            ix = new_node (parent, NODE_CLAZZ_STRING);
            update_shift_e2 ();
            node (ix).mValue = AnyRef<String<uint8>>::make (std::move (mLatestString));
        } else if (top == 'n') {
            ix = new_node (parent, NODE_CLAZZ_NULL);
            ris ().read (Plain<uint8> ("null"));
            mLatestString = String<uint8> ();
        } else if (top == '"') {
            ix = new_node (parent, NODE_CLAZZ_STRING);
            read_string (mLatestString);
            node (ix).mValue = AnyRef<String<uint8>>::make (std::move (mLatestString));
        } else if (top == '[') {
            update_array (parent);
            ix = mLatestIndex;
        } else if (top == '{') {
            update_object (parent);
            ix = mLatestIndex;
        } else {
            // No value starts with this character.
            dynamic_assert (false);
        }
        mLatestIndex = ix;
    }

    // The words true and false, in lower case or all capitals.
    void update_shift_e2 () {
        const uint8 top = ris ().get (0);
        if (top == 't') {
            ris ().read (Plain<uint8> ("true"));
            mLatestString = String<uint8> (Plain<uint8> ("true"));
        } else if (top == 'T') {
            ris ().read (Plain<uint8> ("TRUE"));
            mLatestString = String<uint8> (Plain<uint8> ("TRUE"));
        } else if (top == 'f') {
            ris ().read (Plain<uint8> ("false"));
            mLatestString = String<uint8> (Plain<uint8> ("false"));
        } else {
            dynamic_assert (top == 'F');
            ris ().read (Plain<uint8> ("FALSE"));
            mLatestString = String<uint8> (Plain<uint8> ("FALSE"));
        }
    }

    void update_array (const int64& parent) {
        ScopedGuard<RecursiveCounter> guard (mRecursiveCounter);
        ris ().read (Plain<uint8> ("["));
        const int64 ix = new_node (parent, NODE_CLAZZ_ARRAY);
        node (ix).mValue = AnyRef<SoftSet<int64>>::make (mArrayTemplate.share ());
        update_members (ix, ']', [&] () {
            update_shift_e4 (ix);
            SoftSet<int64>& elements = node (ix).mValue.to<SoftSet<int64>> ();
            elements.add (elements.length (), mLatestIndex);
        });
        ris ().read (Plain<uint8> ("]"));
        mLatestIndex = ix;
    }

    void update_object (const int64& parent) {
        ScopedGuard<RecursiveCounter> guard (mRecursiveCounter);
        ris ().read (Plain<uint8> ("{"));
        const int64 ix = new_node (parent, NODE_CLAZZ_OBJECT);
        node (ix).mValue = AnyRef<SoftSet<String<uint8>>>::make (mObjectTemplate.share ());
        update_members (ix, '}', [&] () {
            String<uint8> name;
            read_string (name);
            ris ().read (GAP);
            ris ().read (Plain<uint8> (":"));
            ris ().read (GAP);
            update_shift_e4 (ix);
            // A name given twice keeps its first member.
            node (ix).mValue.to<SoftSet<String<uint8>>> ().add (std::move (name), mLatestIndex);
        });
        ris ().read (Plain<uint8> ("}"));
        mLatestIndex = ix;
    }

    // The comma-separated members of ix, up to the closing character close:
    // each is read by read_one, which leaves its node in mLatestIndex, and
    // chained after the one before.
    template <class READ>
    void update_members (const int64& ix, const uint8& close, READ&& read_one) {
        ris ().read (GAP);
        if (ris ().get (0) == close)
            return;
        int64 first = VAR_NONE;
        int64 previous = VAR_NONE;
        while (true) {
            read_one ();
            link_sibling (first, previous);
            ris ().read (GAP);
            if (ris ().get (0) != ',')
                break;
            ++ris ();
            ris ().read (GAP);
        }
        node (ix).mChild = first;
        ris ().read (GAP);
    }

    // Chains the child just made (mLatestIndex) after the previous one.
    void link_sibling (int64& first, int64& previous) {
        if (previous != VAR_NONE)
            node (previous).mSibling = mLatestIndex;
        else
            first = mLatestIndex;
        previous = mLatestIndex;
    }

    void update_shift_e12 () { dynamic_assert (ris ().get (0) == 0); }

    // Moves the nodes into a heap of exactly their number; their numbers are
    // their slots, so no link changes.
    void refresh () {
        mArrayTemplate.clean ();
        mObjectTemplate.clean ();
        const Array<int64> slots = mNodeTree.range ();
        const int64 count = slots.length ();
        auto heap = SharedRef<Buffer<NODE_PACK, ARGC<-1>>>::make (count);
        for (int64 i = 0; i < count; i++) {
            NODE_PACK& from = node (slots[i]);
            NODE_PACK& to = heap.to ().get (i);
            to.mValue = std::move (from.mValue);
            to.mClazz = from.mClazz;
            to.mParent = from.mParent;
            to.mSibling = from.mSibling;
            to.mChild = from.mChild;
        }
        mTarget.mHeap = std::move (heap);
        mTarget.mIndex = 0;
    }

    // A string token, decoded in one pass into the scratch buffer and then
    // copied into a String of exactly its decoded length.
    void read_string (String<uint8>& data) {
        mScratch.clear ();
        scan_string (ris (), mScratch);
        const int64 length = int64 (mScratch.size ());
        data = String<uint8> (length);
        if (length > 0)
            std::memcpy (&data.get (0), mScratch.data (), std::size_t (length));
    }

    // Decodes one string token from reader, appending its bytes to data.
    static void scan_string (RegularReader& reader, std::vector<uint8>& data) {
        const auto emit = [&] (const uint8& item) { data.push_back (item); };
        dynamic_assert (reader.get (0) == '"');
        ++reader;
        while (true) {
            const uint8 r1x = reader.get (0);
            // The end of the text inside a string.
            dynamic_assert (r1x != 0);
            ++reader;
            if (r1x == '"')
                break;
            if (r1x == '\\') {
                const uint8 letter = reader.get (0);
                ++reader;
                if (letter == 'u')
                    emit_utf8 (read_code_point (reader), emit);
                else
                    emit (escape_replacement (letter));
                continue;
            }
            dynamic_assert (!(r1x < 33 || r1x == 127) || is_space (r1x));
            emit (r1x);
        }
    }

    // Blank, tab, vertical tab, backspace, carriage return, line feed, form feed.
    static bool is_space (const uint8& item) {
        return item == 32 || item == 9 || item == 11 || item == 8 || item == 13 || item == 10 || item == 12;
    }

    static uint8 escape_replacement (const uint8& letter) {
        switch (letter) {
        case 't':
            return 9;
        case 'v':
            return 11;
        case 'b':
            return 8;
        case 'r':
            return 13;
        case 'n':
            return 10;
        case 'f':
            return 12;
        case '\'':
        case '"':
        case '/':
        case '\\':
            return letter;
        default:
            break;
        }
        // Not an escape letter.
        dynamic_assert (false);
        return 0;
    }

    // Four hexadecimal digits after "\u".
    static int64 read_hex_unit (RegularReader& reader) {
        int64 ret = 0;
        for (int64 i = 0; i < 4; i++) {
            const uint8 r1x = reader.get (0);
            int64 digit = VAR_NONE;
            if (r1x >= '0' && r1x <= '9')
                digit = r1x - '0';
            else if (r1x >= 'a' && r1x <= 'f')
                digit = r1x - 'a' + 10;
            else if (r1x >= 'A' && r1x <= 'F')
                digit = r1x - 'A' + 10;
            dynamic_assert (digit != VAR_NONE);
            ++reader;
            ret = ret * 16 + digit;
        }
        return ret;
    }

    // The code point of "\uXXXX", or of a surrogate pair "\uD8xx\uDCxx".
    // A broken pair cannot become UTF-8, and U+0000 would end the text, so
    // both fail.
    static int64 read_code_point (RegularReader& reader) {
        const int64 r1x = read_hex_unit (reader);
        dynamic_assert (r1x != 0);
        dynamic_assert (!(r1x >= 0xDC00 && r1x <= 0xDFFF));
        if (!(r1x >= 0xD800 && r1x <= 0xDBFF))
            return r1x;
        reader.read (Plain<uint8> ("\\u"));
        const int64 r2x = read_hex_unit (reader);
        dynamic_assert (r2x >= 0xDC00 && r2x <= 0xDFFF);
        return 0x10000 + ((r1x - 0xD800) << 10) + (r2x - 0xDC00);
    }

    template <class EMIT>
    static void emit_utf8 (const int64& code, EMIT&& emit) {
        if (code < 0x80) {
            emit (uint8 (code));
        } else if (code < 0x800) {
            emit (uint8 (0xC0 | (code >> 6)));
            emit (uint8 (0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            emit (uint8 (0xE0 | (code >> 12)));
            emit (uint8 (0x80 | ((code >> 6) & 0x3F)));
            emit (uint8 (0x80 | (code & 0x3F)));
        } else {
            emit (uint8 (0xF0 | (code >> 18)));
            emit (uint8 (0x80 | ((code >> 12) & 0x3F)));
            emit (uint8 (0x80 | ((code >> 6) & 0x3F)));
            emit (uint8 (0x80 | (code & 0x3F)));
        }
    }

    JsonParser& mTarget;
    TextReader<uint8> mReader;
    // Built over mReader with a look-ahead of two: it skips a byte-order
    // mark and installs the space and escape tables.
    RegularReader mRis;
    RecursiveCounter mRecursiveCounter;
    int64 mLatestIndex = VAR_NONE;
    String<uint8> mLatestString;
    // The decoded bytes of the string being read; its room is kept.
    std::vector<uint8> mScratch;
    SoftSet<int64> mArrayTemplate;
    SoftSet<String<uint8>> mObjectTemplate;
    List<NODE_PACK> mNodeTree;
};

JsonParser JsonParser::make (const Buffer<uint8, ARGC<-4>>& text) {
    // The result is written only at the end, so a failed parse leaves
    // nothing behind.
    JsonParser ret;
    Private::InitializeLambda (ret, text).generate ();
    return ret;
}

bool JsonParser::exist () const {
    if (!has_node ())
        return false;
    return node ().mClazz != NODE_CLAZZ_NULL;
}

bool JsonParser::string_type () const {
    return node ().mClazz == NODE_CLAZZ_STRING;
}

const String<uint8>& JsonParser::value () const {
    dynamic_assert (exist ());
    dynamic_assert (string_type ());
    return node ().mValue.to<String<uint8>> ();
}

JsonParser JsonParser::child (const String<uint8>& name) const {
    if (!exist ())
        return JsonParser (*this, VAR_NONE);
    const NODE_PACK& r1x = node ();
    if (r1x.mClazz != NODE_CLAZZ_OBJECT)
        return JsonParser (*this, VAR_NONE);
    return JsonParser (*this, r1x.mValue.to<SoftSet<String<uint8>>> ().map (name));
}

Array<JsonParser> JsonParser::child_list () const {
    if (!has_node () || node ().mClazz != NODE_CLAZZ_ARRAY)
        return Array<JsonParser> ();
    const SoftSet<int64>& elements = node ().mValue.to<SoftSet<int64>> ();
    const Array<int64> slots = elements.range ();
    Array<JsonParser> ret (slots.length ());
    for (int64 i = 0; i < slots.length (); i++)
        ret[i] = JsonParser (*this, elements.map_at (slots[i]));
    return ret;
}

Array<JsonParser> JsonParser::json_child_list (const int64& count) const {
    Array<JsonParser> ret (count);
    if (!has_node () || node ().mClazz == NODE_CLAZZ_NULL)
        return ret;
    // Text and objects have no elements.
    const int64 r1x = node ().mClazz;
    dynamic_assert (r1x == NODE_CLAZZ_ARRAY);
    const SoftSet<int64>& elements = node ().mValue.to<SoftSet<int64>> ();
    const Array<int64> slots = elements.range ();
    for (int64 i = 0; i < slots.length () && i < count; i++)
        ret[i] = JsonParser (*this, elements.map_at (slots[i]));
    return ret;
}

} // namespace QOB

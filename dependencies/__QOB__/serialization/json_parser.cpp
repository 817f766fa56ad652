#include "serialization/json_parser.hpp"
#include "serialization/recursive_counter.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>
#include <vector>

namespace QOB {

struct JsonParser::Private {
    using RecursiveCounter = QOB::Private::RecursiveCounter<DEFAULT_RECURSIVE_SIZE>;

    class InitializeLambda;
};

namespace {

// Upper bounds of what a text holds, from one cheap pass over it, so that the
// node list and the two shared pools are made large enough at once instead of
// doubling and moving every node as they fill. Outside strings, every value
// but the first of a container follows a comma and every member name comes
// before a colon; strings are stepped over whole. Only room depends on the
// counts, never a result.
// Blank, tab, vertical tab, backspace, carriage return, line feed, form feed.
constexpr bool json_space (const uint8& item) {
    return item == 32 || item == 9 || item == 11 || item == 8 || item == 13 || item == 10 || item == 12;
}

// The characters that end a run of a string that needs no decoding: the
// quote, the backslash, the end of the text and the control characters that
// may not stand in a string.
constexpr std::array<bool, 256> JSON_RUN_STOP = [] () {
    std::array<bool, 256> ret{};
    for (int64 i = 0; i < 256; i++)
        ret[i] = (i < 33 || i == 127) && !json_space (uint8 (i));
    ret['"'] = true;
    ret['\\'] = true;
    return ret;
}();

constexpr int64 JSON_RESERVE_LIMIT = int64 (1) << 21;

struct JSON_TEXT_COUNTS {
    int64 mValues = 1;
    int64 mElements = 0;
    int64 mNames = 0;
};

JSON_TEXT_COUNTS count_json_text (const Buffer<uint8, ARGC<-4>>& text) {
    JSON_TEXT_COUNTS ret;
    const int64 size = text.size ();
    if (size == 0)
        return ret;
    const uint8* const bytes = &text.get (0);
    int64 commas = 0;
    int64 colons = 0;
    int64 brackets = 0;
    int64 braces = 0;
    for (int64 i = 0; i < size; i++) {
        const uint8 item = bytes[i];
        if (item == '"') {
            // To the first quote that no backslash escapes; the loop's step
            // then passes it.
            i++;
            while (i < size) {
                const void* const quote = std::memchr (bytes + i, '"', std::size_t (size - i));
                const int64 quote_at = quote == nullptr ? size : static_cast<const uint8*> (quote) - bytes;
                const void* const backslash = std::memchr (bytes + i, '\\', std::size_t (quote_at - i));
                if (backslash == nullptr) {
                    i = quote_at;
                    break;
                }
                i = static_cast<const uint8*> (backslash) - bytes + 2;
            }
            continue;
        }
        commas += item == ',';
        colons += item == ':';
        brackets += item == '[';
        braces += item == '{';
    }
    // Every value takes a byte and all but the first of each container a
    // separator too, so half the text bounds them; a fixed ceiling keeps a
    // text of separators alone from reserving much before it fails.
    const int64 ceiling = std::min (size / 2 + 1, JSON_RESERVE_LIMIT);
    ret.mValues = std::min (1 + commas + brackets + braces, ceiling);
    ret.mElements = std::min (commas + brackets, ceiling);
    ret.mNames = std::min (colons, ceiling);
    return ret;
}

} // namespace

// The state of one parse; it lives only inside make.
class JsonParser::Private::InitializeLambda {
public:
    InitializeLambda (JsonParser& target, const Buffer<uint8, ARGC<-4>>& text)
        : mTarget (target), mCounts (count_json_text (text)), mReader (Buffer<uint8, ARGC<-4>> (text)),
          mRis (PhanRef<TextReader<uint8>> (mReader), 2) {}

    // The line and column of the place where the parse stopped, and what
    // it expected there.
    void describe (const Buffer<uint8, ARGC<-4>>& text, PARSE_FAILURE& failure) const {
        const int64 stop = std::min (mRis.position (), text.size ());
        int64 line = 1;
        int64 start = 0;
        for (int64 i = 0; i < stop; i++) {
            if (text.get (i) == '\n') {
                line++;
                start = i + 1;
            }
        }
        failure.mLine = line;
        failure.mColumn = stop - start + 1;
        failure.mExpected = mExpected;
    }

    void generate () {
        prepare ();
        ris ().read (GAP);
        int64 root = VAR_NONE;
        mExpected = "a value";
        if (ris ().get (0) != 0) {
            update_shift_e4 (VAR_NONE);
            root = mLatestIndex;
        }
        ris ().read (GAP);
        // An empty text, or white space only, has no root: a value was
        // expected where it ends.
        if (root != VAR_NONE)
            mExpected = "the end of the text";
        update_shift_e12 ();
        dynamic_assert (root == 0);
        refresh ();
    }

private:
    RegularReader& ris () { return mRis; }

    NODE_PACK& node (const int64& index) { return mNodes.get (index); }

    void prepare () {
        mRecursiveCounter.mSelf = 0;
        mArrayTemplate = SoftSet<int64> (mCounts.mElements);
        mObjectTemplate = SoftSet<String<uint8>> (mCounts.mNames);
        mNodes = Buffer<NODE_PACK, ARGC<-1>> (mCounts.mValues);
        mNodeCount = 0;
    }

    // Nodes are numbered as they are made; the heap doubles when the
    // estimate falls short.
    int64 new_node (const int64& parent, const int64& clazz) {
        if (mNodeCount == mNodes.size ())
            mNodes = moved_nodes (std::max (mNodes.size () * 2, int64 (256)));
        const int64 ret = mNodeCount;
        mNodeCount++;
        NODE_PACK& made = node (ret);
        made.mClazz = clazz;
        made.mParent = parent;
        return ret;
    }

    // One value, whatever its kind.
    void update_shift_e4 (const int64& parent) {
        mExpected = "less nesting";
        ScopedGuard<RecursiveCounter> guard (mRecursiveCounter);
        mExpected = "a value";
        const uint8 top = ris ().get (0);
        int64 ix = VAR_NONE;
        if (top == '+' || top == '-' || (top >= '0' && top <= '9')) {
            ix = new_node (parent, NODE_CLAZZ_STRING);
            mExpected = "a number";
            ris ().read (number);
            ris ().read (mLatestString);
            node (ix).mValue = AnyRef<String<uint8>>::make (std::move (mLatestString));
        } else if (top == 't' || top == 'T' || top == 'f' || top == 'F') {
            ix = new_node (parent, NODE_CLAZZ_STRING);
            update_shift_e2 ();
            node (ix).mValue = AnyRef<String<uint8>>::make (std::move (mLatestString));
        } else if (top == 'n') {
            ix = new_node (parent, NODE_CLAZZ_NULL);
            mExpected = "null";
            ris ().read (Plain<uint8> ("null"));
            mLatestString = String<uint8> ();
        } else if (top == '"') {
            ix = new_node (parent, NODE_CLAZZ_STRING);
            mExpected = "a string";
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
        mExpected = "true or false";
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
        mExpected = "less nesting";
        ScopedGuard<RecursiveCounter> guard (mRecursiveCounter);
        ris ().read (Plain<uint8> ("["));
        const int64 ix = new_node (parent, NODE_CLAZZ_ARRAY);
        node (ix).mValue = AnyRef<SoftSet<int64>>::make (mArrayTemplate.share ());
        update_members (ix, ']', [&] () {
            update_shift_e4 (ix);
            SoftSet<int64>& elements = node (ix).mValue.to<SoftSet<int64>> ();
            elements.add (elements.length (), mLatestIndex);
            mExpected = "',' or ']'";
        });
        mExpected = "',' or ']'";
        ris ().read (Plain<uint8> ("]"));
        mLatestIndex = ix;
    }

    void update_object (const int64& parent) {
        mExpected = "less nesting";
        ScopedGuard<RecursiveCounter> guard (mRecursiveCounter);
        ris ().read (Plain<uint8> ("{"));
        const int64 ix = new_node (parent, NODE_CLAZZ_OBJECT);
        node (ix).mValue = AnyRef<SoftSet<String<uint8>>>::make (mObjectTemplate.share ());
        update_members (ix, '}', [&] () {
            String<uint8> name;
            mExpected = "a member name";
            read_string (name);
            ris ().read (GAP);
            mExpected = "':'";
            ris ().read (Plain<uint8> (":"));
            ris ().read (GAP);
            update_shift_e4 (ix);
            // A name given twice keeps its first member.
            node (ix).mValue.to<SoftSet<String<uint8>>> ().add (std::move (name), mLatestIndex);
            mExpected = "',' or '}'";
        });
        mExpected = "',' or '}'";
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

    // The nodes made so far, moved into a heap of size slots.
    Buffer<NODE_PACK, ARGC<-1>> moved_nodes (const int64& size) {
        Buffer<NODE_PACK, ARGC<-1>> ret = Buffer<NODE_PACK, ARGC<-1>> (size);
        for (int64 i = 0; i < mNodeCount; i++) {
            NODE_PACK& from = node (i);
            NODE_PACK& to = ret.get (i);
            to.mValue = std::move (from.mValue);
            to.mClazz = from.mClazz;
            to.mParent = from.mParent;
            to.mSibling = from.mSibling;
            to.mChild = from.mChild;
        }
        return ret;
    }

    // The document gets a heap of exactly its nodes: the one they were made
    // in when the estimate was exact, else a copy. Their numbers are their
    // slots, so no link changes.
    void refresh () {
        mArrayTemplate.clean ();
        mObjectTemplate.clean ();
        if (mNodeCount != mNodes.size ())
            mNodes = moved_nodes (mNodeCount);
        mTarget.mHeap = SharedRef<Buffer<NODE_PACK, ARGC<-1>>>::make (std::move (mNodes));
        mTarget.mIndex = 0;
    }

    // A string token. The characters that need no decoding are taken in
    // runs: a string without escapes is copied straight from the text into
    // a String of its length; one with escapes is decoded into the scratch
    // buffer, run by run, and copied from there.
    void read_string (String<uint8>& data) {
        RegularReader& reader = ris ();
        dynamic_assert (reader.get (0) == '"');
        ++reader;
        const int64 run = plain_run (reader);
        if (run < reader.window_length () && reader.window ()[run] == '"') {
            data = String<uint8> (run);
            if (run > 0)
                std::memcpy (&data.get (0), reader.window (), std::size_t (run));
            reader.skip (run + 1);
            return;
        }
        mScratch.clear ();
        mExpected = "a closing '\"', a valid escape and no control character";
        scan_string (reader, mScratch);
        const int64 length = int64 (mScratch.size ());
        data = String<uint8> (length);
        if (length > 0)
            std::memcpy (&data.get (0), mScratch.data (), std::size_t (length));
    }

    // How many characters from the next one on need no decoding.
    static int64 plain_run (const RegularReader& reader) {
        const uint8* const text = reader.window ();
        const int64 available = reader.window_length ();
        int64 ret = 0;
        while (ret < available && !JSON_RUN_STOP[text[ret]])
            ret++;
        return ret;
    }

    // Decodes the rest of a string token, after its opening quote, from
    // reader, appending its bytes to data. Each character is checked before
    // it is consumed, so a failure stops at the character at fault.
    static void scan_string (RegularReader& reader, std::vector<uint8>& data) {
        const auto emit = [&] (const uint8& item) { data.push_back (item); };
        while (true) {
            const int64 run = plain_run (reader);
            if (run > 0) {
                data.insert (data.end (), reader.window (), reader.window () + run);
                reader.skip (run);
            }
            const uint8 unit = reader.get (0);
            // The end of the text inside a string.
            dynamic_assert (unit != 0);
            if (unit == '"') {
                ++reader;
                break;
            }
            if (unit == '\\') {
                ++reader;
                const uint8 letter = reader.get (0);
                if (letter == 'u') {
                    ++reader;
                    emit_utf8 (read_code_point (reader), emit);
                } else {
                    emit (escape_replacement (letter));
                    ++reader;
                }
                continue;
            }
            dynamic_assert (!(unit < 33 || unit == 127) || is_space (unit));
            ++reader;
            emit (unit);
        }
    }

    static bool is_space (const uint8& item) { return json_space (item); }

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
            const uint8 unit = reader.get (0);
            int64 digit = VAR_NONE;
            if (unit >= '0' && unit <= '9')
                digit = unit - '0';
            else if (unit >= 'a' && unit <= 'f')
                digit = unit - 'a' + 10;
            else if (unit >= 'A' && unit <= 'F')
                digit = unit - 'A' + 10;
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
        const int64 first_unit = read_hex_unit (reader);
        dynamic_assert (first_unit != 0);
        dynamic_assert (!(first_unit >= 0xDC00 && first_unit <= 0xDFFF));
        if (!(first_unit >= 0xD800 && first_unit <= 0xDBFF))
            return first_unit;
        reader.read (Plain<uint8> ("\\u"));
        const int64 second_unit = read_hex_unit (reader);
        dynamic_assert (second_unit >= 0xDC00 && second_unit <= 0xDFFF);
        return 0x10000 + ((first_unit - 0xD800) << 10) + (second_unit - 0xDC00);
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
    // What the grammar expects at the place being read, for a failure.
    const char* mExpected = "";
    JSON_TEXT_COUNTS mCounts;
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
    // The nodes in creation order, the first mNodeCount slots of mNodes.
    Buffer<NODE_PACK, ARGC<-1>> mNodes;
    int64 mNodeCount = 0;
};

JsonParser JsonParser::make (const Buffer<uint8, ARGC<-4>>& text) {
    // One parse for both: the report costs nothing unless the text fails.
    PARSE_FAILURE failure;
    return make (text, failure);
}

JsonParser JsonParser::make (const Buffer<uint8, ARGC<-4>>& text, PARSE_FAILURE& failure) {
    // The result is written only at the end, so a failed parse leaves
    // nothing behind.
    JsonParser ret;
    Private::InitializeLambda parse (ret, text);
    try {
        parse.generate ();
    } catch (const Exception&) {
        parse.describe (text, failure);
        throw;
    }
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
    const NODE_PACK& current = node ();
    if (current.mClazz != NODE_CLAZZ_OBJECT)
        return JsonParser (*this, VAR_NONE);
    return JsonParser (*this, current.mValue.to<SoftSet<String<uint8>>> ().map (name));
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
    const int64 clazz = node ().mClazz;
    dynamic_assert (clazz == NODE_CLAZZ_ARRAY);
    const SoftSet<int64>& elements = node ().mValue.to<SoftSet<int64>> ();
    const Array<int64> slots = elements.range ();
    for (int64 i = 0; i < slots.length () && i < count; i++)
        ret[i] = JsonParser (*this, elements.map_at (slots[i]));
    return ret;
}

} // namespace QOB

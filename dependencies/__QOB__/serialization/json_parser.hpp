#pragma once

// JsonParser: a parsed JSON document and, at once, the handle through which
// it is read. A document is one heap of node records numbered in pre-order,
// the root at 0; a handle is {shared heap, node number}. Scalars stay text
// until they are read, so "12" and 12 read alike.

#include "qob_stream.hpp"
#include "serialization/parser_value.hpp"

#include <type_traits>

namespace QOB {

class JsonParser {
public:
    static constexpr int64 NODE_CLAZZ_NULL = 1;
    static constexpr int64 NODE_CLAZZ_STRING = 2;
    static constexpr int64 NODE_CLAZZ_ARRAY = 3;
    static constexpr int64 NODE_CLAZZ_OBJECT = 4;

    // Arrays and objects may nest this deep (a value and a body each take
    // one step of DEFAULT_RECURSIVE_SIZE).
    using DEFAULT_RECURSIVE_SIZE = ARGC<256>;

    struct NODE_PACK {
        // String<uint8> for text, SoftSet<int64> (position to node) for an
        // array, SoftSet<String<uint8>> (name to node) for an object; empty
        // for null.
        AnyRef<> mValue;
        int64 mClazz = 0;
        int64 mParent = VAR_NONE;
        int64 mSibling = VAR_NONE;
        int64 mChild = VAR_NONE;
    };

    struct Private;

    JsonParser () = default;

    // A handle on node index of that's document; the number is not checked.
    JsonParser (const JsonParser& that, const int64& index) : mHeap (that.mHeap), mIndex (index) {}

    // Parses the whole UTF-8 text; every grammar error fails.
    static JsonParser make (const Buffer<uint8, ARGC<-4>>& text);

    // Where a text stopped parsing: its line and column (from 1, the column
    // in bytes) and what the grammar expected there.
    struct PARSE_FAILURE {
        int64 mLine = 0;
        int64 mColumn = 0;
        const char* mExpected = "";
    };

    // As make; when the text does not parse, failure says where and why
    // before the parse's own failure goes on.
    static JsonParser make (const Buffer<uint8, ARGC<-4>>& text, PARSE_FAILURE& failure);

    // The empty handle when no file is at the path; else the file parsed.
    static JsonParser load_file (const String<char>& path);

    // A node that is there and is not null.
    bool exist () const;

    bool string_type () const;

    // The text of a string, number or word; fails on anything else.
    const String<uint8>& value () const;

    // Never fail: a missing member gives a handle that does not exist.
    JsonParser child (const String<uint8>& name) const;
    Array<JsonParser> child_list () const;

    // Exactly count handles: the first elements, then empty handles.
    Array<JsonParser> json_child_list (const int64& count) const;

    // cvt of the text, or def whenever reading or converting fails.
    template <class T>
    T value (const T& def, const Function<std::type_identity_t<T> (const String<uint8>&)>& cvt) const {
        // Absent members are common; they give def without a failure.
        if (!exist () || !string_type ())
            return def;
        return QOB::Private::parser_value ([this] () -> const String<uint8>& { return value (); }, def, cvt);
    }

    // The built-in converter of T: int64, double, float, bool, String<uint8>
    // or String<char> (the local code page).
    template <class T>
    T value (const T& def) const {
        return value (def, QOB::Private::ParserConverter<T>::CONVERTER);
    }

private:
    const NODE_PACK& node () const { return mHeap.to ().get (mIndex); }

    bool has_node () const { return mHeap.exist () && mIndex != VAR_NONE; }

    SharedRef<Buffer<NODE_PACK, ARGC<-1>>> mHeap;
    int64 mIndex = VAR_NONE;

    // Lets tests look at the node records.
    friend struct JsonParserProbe;
};

} // namespace QOB

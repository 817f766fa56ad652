#pragma once

// XmlParser: a parsed document of the settings dialect (elements with
// attributes and member elements, comments, no character data) and the
// handle through which it is read. A setting is an element with one
// attribute; value () is that attribute's text, whatever its name.

#include "qob_stream.hpp"
#include "serialization/parser_value.hpp"

#include <type_traits>

namespace QOB {

class XmlParser {
public:
    // Elements may nest this deep (each element and each body takes one step
    // of DEFAULT_RECURSIVE_SIZE).
    using DEFAULT_RECURSIVE_SIZE = ARGC<256>;

    // How the merge combines the members of a node, from its "type" attribute.
    static constexpr EFLAG NODE_CLAZZ_ARRAY = 3;
    static constexpr EFLAG NODE_CLAZZ_OBJECT = 4;
    static constexpr EFLAG NODE_CLAZZ_TABLE = 5;
    static constexpr EFLAG NODE_CLAZZ_FINAL = 6;

    struct NODE_PACK {
        // Empty for the root.
        String<uint8> mName;
        Deque<String<uint8>> mAttributeSet;
        // Attribute name to its position in mAttributeSet.
        SoftSet<String<uint8>> mAttributeMappingSet;
        // Member position to node, and the first member of each name to
        // node; both absent on a node that cannot have members.
        SoftSet<int64> mMemberSet;
        SoftSet<String<uint8>> mMemberMappingSet;
        int64 mParent = VAR_NONE;
        int64 mSibling = VAR_NONE;
        int64 mChild = VAR_NONE;
    };

    struct Private;

    XmlParser () = default;

    // A handle on node index of that's document; the number is not checked.
    XmlParser (const XmlParser& that, const int64& index) : mHeap (that.mHeap), mIndex (index) {}

    // Parses the whole UTF-8 text; an empty text gives a root without
    // members. Every error fails.
    static XmlParser make (const Buffer<uint8, ARGC<-4>>& text);

    // Merges each existing handle with the members that follow it, earlier
    // handles first (Private::InitializeX2Lambda tells how).
    static XmlParser make (const Array<XmlParser>& sequence);

    bool exist () const { return mHeap.exist () && mIndex != VAR_NONE; }

    // The first member of that name; never fails.
    XmlParser child (const String<uint8>& name) const;

    const String<uint8>& name () const;

    // The attribute's value, or an empty text; never fails.
    const String<uint8>& attribute (const String<uint8>& tag) const;

    // The text of the only attribute of an element without members.
    const String<uint8>& value () const;

    // cvt of value (), or def whenever reading or converting fails.
    template <class T>
    T value (const T& def, const Function<std::type_identity_t<T> (const String<uint8>&)>& cvt) const {
        return QOB::Private::parser_value ([this] () -> const String<uint8>& { return value (); }, def, cvt);
    }

    int64 value (const int64& def) const { return value (def, json_text_to_int64); }

private:
    const NODE_PACK& node () const { return mHeap.to ().get (mIndex); }

    SharedRef<Buffer<NODE_PACK, ARGC<-1>>> mHeap;
    int64 mIndex = VAR_NONE;

    // Lets tests look at the node records.
    friend struct XmlParserProbe;
};

} // namespace QOB

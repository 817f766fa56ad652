#include "serialization/xml_parser.hpp"
#include "serialization/xml_private.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace QOB {

namespace {

// Estimates of what a text holds, from one cheap pass over it, so that the
// node list and the three shared pools are made large enough at once
// instead of doubling and moving every node as they fill: an element starts
// at every "<" that begins no end tag, comment or declaration, and every
// attribute has its "=". Only room depends on them, never a result.
struct XML_TEXT_COUNTS {
    int64 mElements = 0;
    int64 mAttributes = 0;
};

XML_TEXT_COUNTS count_xml_text (const Buffer<uint8, ARGC<-4>>& text) {
    XML_TEXT_COUNTS ret;
    const int64 size = text.size ();
    if (size == 0)
        return ret;
    const uint8* const bytes = &text.get (0);
    int64 opens = 0;
    int64 others = 0;
    int64 equals = 0;
    for (int64 i = 0; i < size; i++) {
        const uint8 item = bytes[i];
        opens += item == '<';
        equals += item == '=';
        others += item == '<' && i + 1 < size && (bytes[i + 1] == '/' || bytes[i + 1] == '!' || bytes[i + 1] == '?');
    }
    // A text of markup alone cannot reserve more than the limit before it
    // fails.
    const int64 ceiling = std::min (size / 4 + 1, XmlParser::Private::RESERVE_LIMIT);
    ret.mElements = std::min (opens - others, ceiling);
    ret.mAttributes = std::min (equals, ceiling);
    return ret;
}

} // namespace

// The state of one parse; it lives only inside make.
class XmlParser::Private::InitializeX1Lambda {
public:
    InitializeX1Lambda (XmlParser& target, const Buffer<uint8, ARGC<-4>>& text)
        : mTarget (target), mCounts (count_xml_text (text)), mReader (Buffer<uint8, ARGC<-4>> (text)),
          mRis (PhanRef<TextReader<uint8>> (mReader), 2) {}

    void generate () {
        prepare ();
        if (mRis[0] == '<' && mRis[1] == '?')
            update_declaration ();
        mRis.read (GAP);
        const int64 root = mNodeTree.add ();
        attach_member_sets (node (root));
        update_members (root);
        node (root).mChild = mLatestIndex;
        node (root).mSibling = VAR_NONE;
        mRis.read (GAP);
        update_shift_e9 ();
        mLatestIndex = root;
        refresh ();
    }

private:
    NODE_PACK& node (const int64& index) { return mNodeTree.get (index); }

    void prepare () {
        mRecursiveCounter.mSelf = 0;
        mAttributeTemplate = SoftSet<String<uint8>> (mCounts.mAttributes);
        mMemberTemplate = SoftSet<int64> (mCounts.mElements);
        mMemberNameTemplate = SoftSet<String<uint8>> (mCounts.mElements);
        // The root comes first.
        mNodeTree = List<NODE_PACK> (mCounts.mElements + 1);
    }

    void attach_member_sets (NODE_PACK& item) {
        item.mMemberSet = mMemberTemplate.share ();
        item.mMemberMappingSet = mMemberNameTemplate.share ();
    }

    // Version 1.0, then optionally the encoding utf-8, nothing else.
    void update_declaration () {
        ++mRis;
        ++mRis;
        mRis.read (Plain<uint8> ("xml"));
        mRis.read (GAP);
        update_declaration_pair (Plain<uint8> ("version"), Plain<uint8> ("\"1.0\""));
        if (mRis[0] != '?')
            update_declaration_pair (Plain<uint8> ("encoding"), Plain<uint8> ("\"utf-8\""));
        mRis.read (Plain<uint8> ("?>"));
    }

    // name = "value", exactly, and the space after it.
    void update_declaration_pair (const Plain<uint8>& name, const Plain<uint8>& value) {
        mRis.read (name);
        mRis.read (GAP);
        mRis.read (Plain<uint8> ("="));
        mRis.read (GAP);
        mRis.read (value);
        mRis.read (GAP);
    }

    // Comments and member elements of parent, up to the first other
    // character; mLatestIndex is the first member or VAR_NONE.
    void update_members (const int64& parent) {
        ScopedGuard<RecursiveCounter> guard (mRecursiveCounter);
        int64 first = VAR_NONE;
        int64 previous = VAR_NONE;
        while (true) {
            if (mRis[0] == '<' && mRis[1] == '!') {
                update_comment ();
            } else if (mRis[0] == '<' && mRis[1] != '/') {
                update_shift_e5 (parent);
                const int64 ix = mLatestIndex;
                NODE_PACK& owner = node (parent);
                owner.mMemberSet.add (owner.mMemberSet.length (), ix);
                owner.mMemberMappingSet.add (node (ix).mName, ix);
                if (previous != VAR_NONE)
                    node (previous).mSibling = ix;
                else
                    first = ix;
                previous = ix;
            } else {
                break;
            }
            mRis.read (GAP);
        }
        mLatestIndex = first;
    }

    // "<!--", anything up to the first "--", which must close with ">".
    void update_comment () {
        mRis.read (Plain<uint8> ("<!--"));
        while (!(mRis[0] == '-' && mRis[1] == '-') && mRis[0] != 0)
            ++mRis;
        mRis.read (Plain<uint8> ("-->"));
    }

    // One element, self-closing or with its members and end tag.
    void update_shift_e5 (const int64& parent) {
        ScopedGuard<RecursiveCounter> guard (mRecursiveCounter);
        mRis.read (Plain<uint8> ("<"));
        const int64 ix = mNodeTree.add ();
        mRis.read (word);
        mRis.read (mLatestString);
        node (ix).mName = std::move (mLatestString);
        node (ix).mAttributeMappingSet = mAttributeTemplate.share ();
        node (ix).mParent = parent;
        mRis.read (GAP);
        mAttributeValues.clear ();
        while (is_name_start (mRis[0])) {
            update_shift_e3 (ix);
            mRis.read (GAP);
        }
        move_attribute_values (node (ix).mAttributeSet);
        mRis.read (GAP);
        if (mRis[0] != '>') {
            mRis.read (Plain<uint8> ("/>"));
        } else {
            ++mRis;
            mRis.read (GAP);
            attach_member_sets (node (ix));
            update_members (ix);
            node (ix).mChild = mLatestIndex;
            mRis.read (GAP);
            mRis.read (Plain<uint8> ("</"));
            mRis.read (word);
            mRis.read (mLatestString);
            dynamic_assert (mLatestString == node (ix).mName);
            mRis.read (GAP);
            mRis.read (Plain<uint8> (">"));
        }
        mLatestIndex = ix;
    }

    // name = "value"; a name may stand once on an element.
    void update_shift_e3 (const int64& owner) {
        mRis.read (word);
        mRis.read (mLatestString);
        NODE_PACK& element = node (owner);
        dynamic_assert (element.mAttributeMappingSet.find (mLatestString) == VAR_NONE);
        const int64 position = int64 (mAttributeValues.size ());
        mAttributeValues.emplace_back ();
        element.mAttributeMappingSet.add (std::move (mLatestString), position);
        mRis.read (GAP);
        mRis.read (Plain<uint8> ("="));
        mRis.read (GAP);
        mRis.read (quoted);
        mRis.read (mLatestString);
        mAttributeValues[std::size_t (position)] = std::move (mLatestString);
    }

    // The values of the element's attributes, into a ring of their number.
    void move_attribute_values (Deque<String<uint8>>& values) {
        Private::reserve_values (values, int64 (mAttributeValues.size ()));
        for (String<uint8>& i : mAttributeValues)
            values.add (std::move (i));
        mAttributeValues.clear ();
    }

    static bool is_name_start (const uint8& item) {
        return (item >= 'A' && item <= 'Z') || (item >= 'a' && item <= 'z') || item == '_';
    }

    void update_shift_e9 () { dynamic_assert (mRis[0] == 0); }

    // Moves the nodes into a heap of exactly their number; their numbers are
    // their slots, so no link changes.
    void refresh () {
        mAttributeTemplate.clean ();
        mMemberNameTemplate.clean ();
        mTarget.mHeap = Private::move_to_heap (mNodeTree);
        mTarget.mIndex = mLatestIndex;
    }

    XmlParser& mTarget;
    XML_TEXT_COUNTS mCounts;
    TextReader<uint8> mReader;
    // Built over mReader with a look-ahead of two: it skips a byte-order
    // mark and installs the space and escape tables.
    RegularReader mRis;
    RecursiveCounter mRecursiveCounter;
    int64 mLatestIndex = VAR_NONE;
    String<uint8> mLatestString;
    // The attribute values of the element being read, in order.
    std::vector<String<uint8>> mAttributeValues;
    SoftSet<String<uint8>> mAttributeTemplate;
    SoftSet<int64> mMemberTemplate;
    SoftSet<String<uint8>> mMemberNameTemplate;
    List<NODE_PACK> mNodeTree;
};

SharedRef<Buffer<XmlParser::NODE_PACK, ARGC<-1>>> XmlParser::Private::move_to_heap (List<NODE_PACK>& nodes) {
    const Array<int64> slots = nodes.range ();
    const int64 count = slots.length ();
    auto ret = SharedRef<Buffer<NODE_PACK, ARGC<-1>>>::make (count);
    for (int64 i = 0; i < count; i++)
        ret.to ().get (i) = std::move (nodes.get (slots[i]));
    return ret;
}

const String<uint8>& XmlParser::Private::empty_string () {
    static const String<uint8> ret;
    return ret;
}

XmlParser XmlParser::make (const Buffer<uint8, ARGC<-4>>& text) {
    XmlParser ret;
    Private::InitializeX1Lambda (ret, text).generate ();
    return ret;
}

XmlParser XmlParser::child (const String<uint8>& name) const {
    if (!exist ())
        return XmlParser (*this, VAR_NONE);
    // A node without member sets finds nothing.
    return XmlParser (*this, node ().mMemberMappingSet.map (name));
}

const String<uint8>& XmlParser::name () const {
    dynamic_assert (exist ());
    return node ().mName;
}

const String<uint8>& XmlParser::attribute (const String<uint8>& tag) const {
    if (!exist ())
        return Private::empty_string ();
    const NODE_PACK& element = node ();
    const int64 position = element.mAttributeMappingSet.map (tag);
    if (position == VAR_NONE)
        return Private::empty_string ();
    return element.mAttributeSet.get (element.mAttributeSet.find_pos (position));
}

const String<uint8>& XmlParser::value () const {
    dynamic_assert (exist ());
    const NODE_PACK& element = node ();
    // An element with an end tag but no members counts as a leaf too.
    dynamic_assert (element.mMemberSet.length () == 0);
    dynamic_assert (element.mAttributeSet.length () == 1);
    return element.mAttributeSet.get (element.mAttributeSet.find_pos (0));
}

} // namespace QOB

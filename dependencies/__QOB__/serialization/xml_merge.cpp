#include "serialization/xml_parser.hpp"
#include "serialization/xml_private.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace QOB {

// Merges several documents into a new one. Work goes through an explicit
// last-in, first-out list of groups: a group holds, for every source
// occurrence of one result node, a handle on that occurrence's first member.
// The node's class (from its "type" attribute) picks how the members of the
// group are combined: by name (object), side by side (table, final), or as
// items of one name (array). Earlier sources win.
class XmlParser::Private::InitializeX2Lambda {
public:
    InitializeX2Lambda (XmlParser& target, const Array<XmlParser>& sequence) : mTarget (target), mSequence (sequence) {}

    void generate () {
        // The result has no more nodes than the sources' documents together,
        // and most of them have one attribute: the pools and the node list
        // are made that large at once instead of doubling as they fill.
        const int64 bound = source_node_bound ();
        mAttributeTemplate = SoftSet<String<uint8>> (bound);
        mMemberTemplate = SoftSet<int64> (bound);
        mMemberNameTemplate = SoftSet<String<uint8>> (bound);
        mNodeTree = List<NODE_PACK> (bound + 1);
        const int64 root = mNodeTree.add ();
        attach_member_sets (mNodeTree.get (root));
        Deque<XmlParser> group;
        group.reserve (mSequence.length () + 1);
        for (const XmlParser& i : mSequence) {
            if (i.exist ())
                group.add (i);
        }
        // The top level is always merged by name.
        if (!group.empty ())
            push (root, NODE_CLAZZ_OBJECT, std::move (group));
        while (!mStack.empty ()) {
            STACK_NODE entry = std::move (mStack.get (mStack.tail ()));
            mStack.pop ();
            for (int64 i = 0; i < entry.mGroup.length (); i++) {
                for (XmlParser it = entry.mGroup.get (entry.mGroup.find_pos (i)); it.exist ();
                     it = XmlParser (it, it.node ().mSibling))
                    update_found_node (entry.mClazz, it);
            }
            update_batch (entry.mIndex);
            entry.mGroup.clear ();
            mGroupPool.add (std::move (entry.mGroup));
        }
        mAttributeTemplate.clean ();
        mMemberNameTemplate.clean ();
        mTarget.mHeap = Private::move_to_heap (mNodeTree);
        mTarget.mIndex = root;
    }

private:
    // The nodes of every document that a source lies in, each document
    // counted once.
    int64 source_node_bound () const {
        int64 ret = 0;
        for (int64 i = 0; i < mSequence.length (); i++) {
            const XmlParser& source = mSequence[i];
            if (!source.exist ())
                continue;
            bool counted = false;
            for (int64 k = 0; k < i && !counted; k++)
                counted = mSequence[k].exist () && &mSequence[k].mHeap.to () == &source.mHeap.to ();
            if (!counted)
                ret += source.mHeap.to ().size ();
        }
        return std::min (ret, RESERVE_LIMIT);
    }

    struct STACK_NODE {
        int64 mIndex = VAR_NONE;
        int64 mClazz = NODE_CLAZZ_TABLE;
        Deque<XmlParser> mGroup;
    };

    struct FOUND_NODE {
        String<uint8> mName;
        Deque<String<uint8>> mAttributeSet;
        SoftSet<String<uint8>> mAttributeMappingSet;
        int64 mClazz = NODE_CLAZZ_TABLE;
        Deque<XmlParser> mGroup;
    };

    void attach_member_sets (NODE_PACK& item) {
        item.mMemberSet = mMemberTemplate.share ();
        item.mMemberMappingSet = mMemberNameTemplate.share ();
    }

    void push (const int64& index, const int64& clazz, Deque<XmlParser>&& group) {
        STACK_NODE& entry = mStack.get (mStack.add_slot ());
        entry.mIndex = index;
        entry.mClazz = clazz;
        entry.mGroup = std::move (group);
    }

    // The class that a node's "type" attribute names.
    int64 node_type (const XmlParser& item) const {
        const String<uint8>& type_text = item.attribute (mType);
        if (type_text == mTable)
            return NODE_CLAZZ_TABLE;
        if (type_text == mObject)
            return NODE_CLAZZ_OBJECT;
        if (type_text == mArray)
            return NODE_CLAZZ_ARRAY;
        if (type_text == mFinal)
            return NODE_CLAZZ_FINAL;
        // Any other text is refused; none at all is a table.
        dynamic_assert_as ("r1x.empty ()", type_text.empty ());
        return NODE_CLAZZ_TABLE;
    }

    void update_found_node (const int64& clazz, const XmlParser& item) {
        if (clazz == NODE_CLAZZ_OBJECT)
            update_found_object_node (item);
        else if (clazz == NODE_CLAZZ_ARRAY)
            update_found_array_node (item);
        else
            update_found_table_node (item);
    }

    // Same-named members become one; the earliest attribute value wins.
    void update_found_object_node (const XmlParser& item) {
        const String<uint8>& name = item.name ();
        const int64 clazz = node_type (item);
        int64 ix = mFoundNodeMappingSet.map (name);
        if (ix != VAR_NONE) {
            dynamic_assert_as ("mFoundNode[ix].mClazz == r2x", mFoundNode[ix].mClazz == clazz);
            dynamic_assert_as ("r2x != NODE_CLAZZ_FINAL", clazz != NODE_CLAZZ_FINAL);
        } else {
            ix = new_found_node (name, clazz);
            mFoundNodeMappingSet.add (name, ix);
        }
        FOUND_NODE& found = mFoundNode[ix];
        const NODE_PACK& source = item.node ();
        Private::reserve_values (found.mAttributeSet, source.mAttributeMappingSet.length ());
        for (const String<uint8>& i : source.mAttributeMappingSet) {
            if (found.mAttributeMappingSet.find (i) != VAR_NONE)
                continue;
            const int64 position = source.mAttributeMappingSet.map (i);
            add_attribute (found, i, source.mAttributeSet.get (source.mAttributeSet.find_pos (position)));
        }
        found.mGroup.add (XmlParser (item, source.mChild));
    }

    // Every member stays, in source order.
    void update_found_table_node (const XmlParser& item) {
        FOUND_NODE& found = mFoundNode[new_found_node (item.name (), node_type (item))];
        const NODE_PACK& source = item.node ();
        Private::reserve_values (found.mAttributeSet, source.mAttributeMappingSet.length ());
        for (const String<uint8>& i : source.mAttributeMappingSet) {
            const int64 position = source.mAttributeMappingSet.map (i);
            add_attribute (found, i, source.mAttributeSet.get (source.mAttributeSet.find_pos (position)));
        }
        found.mGroup.add (XmlParser (item, source.mChild));
    }

    // Items of the first item's name; only the first may be final.
    void update_found_array_node (const XmlParser& item) {
        if (!mFoundNode.empty ()) {
            const int64 ix = 0;
            const String<uint8>& name = item.name ();
            dynamic_assert_as ("mFoundNode[ix].mName == r1x", mFoundNode[ix].mName == name);
            const int64 clazz = node_type (item);
            dynamic_assert_as ("r2x != NODE_CLAZZ_FINAL", clazz != NODE_CLAZZ_FINAL);
        }
        update_found_table_node (item);
        mFoundNodeMappingSet.add (item.name (), int64 (mFoundNode.size ()) - 1);
    }

    int64 new_found_node (const String<uint8>& name, const int64& clazz) {
        const int64 ret = int64 (mFoundNode.size ());
        FOUND_NODE& found = mFoundNode.emplace_back ();
        found.mName = name;
        found.mClazz = clazz;
        found.mAttributeMappingSet = mAttributeTemplate.share ();
        found.mGroup = take_group ();
        return ret;
    }

    static void add_attribute (FOUND_NODE& found, const String<uint8>& name, const String<uint8>& value) {
        const int64 position = found.mAttributeSet.length ();
        found.mAttributeSet.add (value);
        found.mAttributeMappingSet.add (name, position);
    }

    // A new group has room for one occurrence from each source: left to grow
    // by the Deque's own rule it would take 256 slots at its first member,
    // kept for every result node, so merging a few thousand members took
    // gigabytes.
    Deque<XmlParser> take_group () {
        if (mGroupPool.empty ()) {
            Deque<XmlParser> ret;
            ret.reserve (mSequence.length () + 1);
            return ret;
        }
        Deque<XmlParser> ret = std::move (mGroupPool.get (mGroupPool.tail ()));
        mGroupPool.pop ();
        ret.clear ();
        return ret;
    }

    // The found nodes of the batch become members of parent and groups of
    // their own.
    void update_batch (const int64& parent) {
        int64 previous = VAR_NONE;
        for (FOUND_NODE& found : mFoundNode) {
            const int64 ix = mNodeTree.add ();
            NODE_PACK& result_node = mNodeTree.get (ix);
            result_node.mName = std::move (found.mName);
            result_node.mAttributeSet = std::move (found.mAttributeSet);
            result_node.mAttributeMappingSet = std::move (found.mAttributeMappingSet);
            result_node.mParent = parent;
            NODE_PACK& owner = mNodeTree.get (parent);
            // A result node gets member sets with its first member.
            if (owner.mChild == VAR_NONE) {
                owner.mChild = ix;
                attach_member_sets (owner);
            }
            owner.mMemberSet.add (owner.mMemberSet.length (), ix);
            owner.mMemberMappingSet.add (mNodeTree.get (ix).mName, ix);
            if (previous != VAR_NONE)
                mNodeTree.get (previous).mSibling = ix;
            previous = ix;
            push (ix, found.mClazz, std::move (found.mGroup));
        }
        mFoundNode.clear ();
        mFoundNodeMappingSet.clear ();
    }

    XmlParser& mTarget;
    const Array<XmlParser>& mSequence;
    const String<uint8> mType = String<uint8> (Plain<uint8> ("type"));
    const String<uint8> mTable = String<uint8> (Plain<uint8> ("table"));
    const String<uint8> mObject = String<uint8> (Plain<uint8> ("object"));
    const String<uint8> mArray = String<uint8> (Plain<uint8> ("array"));
    const String<uint8> mFinal = String<uint8> (Plain<uint8> ("final"));
    Deque<STACK_NODE> mStack;
    SoftSet<String<uint8>> mAttributeTemplate;
    SoftSet<int64> mMemberTemplate;
    SoftSet<String<uint8>> mMemberNameTemplate;
    List<NODE_PACK> mNodeTree;
    // The result members of the current batch, in the order collected.
    std::vector<FOUND_NODE> mFoundNode;
    // Name to the slot of its found node in the batch (the object rule).
    Set<String<uint8>> mFoundNodeMappingSet;
    Deque<Deque<XmlParser>> mGroupPool;
};

XmlParser XmlParser::make (const Array<XmlParser>& sequence) {
    XmlParser ret;
    Private::InitializeX2Lambda (ret, sequence).generate ();
    return ret;
}

} // namespace QOB

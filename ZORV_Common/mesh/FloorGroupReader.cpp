/*
 * Turns a parsed floor group array into records in array order, refusing a negative subgroup
 * before its record is filled.
 */
#include "mesh/FloorGroupReader.hpp"

#include "ConsistencyProc.hpp"
#include "project/JsonMembers.hpp"

namespace ZORV::mesh {

using QOB::int64;
using QOB::Plain;
using QOB::uint8;

QOB::ArrayList<NDS_mFloorGroupFix> read_floor_groups (const QOB::String<char>& path,
                                                      const QOB::JsonParser& floor_group_json) {
    const QOB::Array<QOB::JsonParser> group_nodes = floor_group_json.child (Plain<uint8> ("floor_group")).child_list ();
    QOB::ArrayList<NDS_mFloorGroupFix> ret = QOB::ArrayList<NDS_mFloorGroupFix> (group_nodes.length ());
    for (int64 i = 0; i < group_nodes.length (); i++) {
        // The reference is used only until the next add (), so growth of the list cannot leave it
        // dangling. If a later check fails, the half-filled list is discarded with the function.
        NDS_mFloorGroupFix& floor_group = ret[ret.add ()];
        const int64 subgroup = json_integer (group_nodes[i], "subgroup", int64 (0));
        if (subgroup < 0)
            ConsistencyProc::report_refused_value (path, "subgroup", subgroup);
        dynamic_assert_as ("r2x >= 0", subgroup >= 0);
        floor_group.mSubgroup = subgroup;
        floor_group.mName = group_nodes[i].child (Plain<uint8> ("name")).value (QOB::String<uint8> ());
    }
    return ret;
}

} // namespace ZORV::mesh

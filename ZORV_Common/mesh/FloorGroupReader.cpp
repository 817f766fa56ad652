#include "mesh/FloorGroupReader.hpp"

#include "ConsistencyProc.hpp"
#include "project/JsonMembers.hpp"

namespace ZORV::mesh {

using QOB::int64;
using QOB::Plain;
using QOB::uint8;

QOB::ArrayList<NDS_mFloorGroupFix> read_floor_groups (const QOB::String<char>& path,
                                                      const QOB::JsonParser& floor_group_json) {
    const QOB::Array<QOB::JsonParser> r1x = floor_group_json.child (Plain<uint8> ("floor_group")).child_list ();
    QOB::ArrayList<NDS_mFloorGroupFix> ret = QOB::ArrayList<NDS_mFloorGroupFix> (r1x.length ());
    for (int64 i = 0; i < r1x.length (); i++) {
        NDS_mFloorGroupFix& r3x = ret[ret.add ()];
        const int64 r2x = json_integer (r1x[i], "subgroup", int64 (0));
        if (r2x < 0)
            ConsistencyProc::report_refused_value (path, "subgroup", r2x);
        dynamic_assert_as ("r2x >= 0", r2x >= 0);
        r3x.mSubgroup = r2x;
        r3x.mName = r1x[i].child (Plain<uint8> ("name")).value (QOB::String<uint8> ());
    }
    return ret;
}

} // namespace ZORV::mesh

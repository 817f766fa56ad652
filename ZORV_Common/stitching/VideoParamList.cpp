/*
 * Holds one float per video, preset to a default, then replaced through a setter or from a saved
 * JSON list matched by name.
 */
#include "stitching/VideoParamList.hpp"

namespace ZORV {

void VideoParamList::fill (const QOB::int64& count, const float& value) {
    mList = QOB::ArrayList<float> (count);
    for (QOB::int64 i = 0; i < count; i++)
        mList[mList.insert (i)] = value;
    // The setter writes through this address, so the object must stay in place while the setter is
    // in use.
    QOB::ArrayList<float>* const list = &mList;
    mSetter = QOB::Function<void (const QOB::int64&, const float&)> (
        [list] (const QOB::int64& index, const float& item) { (*list)[index] = item; });
}

void VideoParamList::load (const QOB::JsonParser& root, const QOB::Set<QOB::String<QOB::uint8>>& index,
                           const QOB::int64& record_count, const QOB::Plain<QOB::uint8>& key, const float& def) {
    fill (record_count, def);
    for (const QOB::JsonParser& i : root.child (QOB::Plain<QOB::uint8> ("hdr_param")).child_list ()) {
        const QOB::String<QOB::uint8> name =
            i.child (QOB::Plain<QOB::uint8> ("name")).value (QOB::String<QOB::uint8> ());
        const QOB::int64 ix = index.map (name);
        if (ix == QOB::VAR_NONE)
            continue;
        // The current value is the fallback; if a name occurs twice, the later entry is applied
        // over the earlier.
        mList[ix] = i.child (key).value (mList[ix]);
    }
}

} // namespace ZORV

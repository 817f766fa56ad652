#pragma once

// One integer key of a step's settings: its element name, its built-in
// default and the field of the step's SETTING struct that receives it.

#include "qob_serialization.hpp"

namespace ZORV {

template <class PACK>
struct SettingKey {
    QOB::Plain<char> mName;
    QOB::int64 mDefault;
    QOB::int64 PACK::*mField;
};

// The value of the key element named name below element, or def when it is
// missing or not a whole decimal integer. "mThreadConcurrency" is then
// limited to the hardware threads, when their number is known.
QOB::int64 read_setting_value (const QOB::XmlParser& element, const QOB::Plain<char>& name, const QOB::int64& def);

template <class PACK>
QOB::int64 read_setting_key (const QOB::XmlParser& element, const SettingKey<PACK>& key) {
    return read_setting_value (element, key.mName, key.mDefault);
}

} // namespace ZORV

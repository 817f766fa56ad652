#include "frame/SettingKey.hpp"

#include "qob_thread.hpp"

#include <cstring>

namespace ZORV {

namespace {

QOB::String<QOB::uint8> utf8_name (const QOB::Plain<char>& name) {
    QOB::String<QOB::uint8> ret = QOB::String<QOB::uint8> (name.size ());
    for (QOB::int64 i = 0; i < name.size (); i++)
        ret.get (i) = QOB::uint8 (name[i]);
    return ret;
}

bool is_thread_concurrency (const QOB::Plain<char>& name) {
    const QOB::Plain<char> key_name = "mThreadConcurrency";
    return name.size () == key_name.size () &&
           std::memcmp (name.data (), key_name.data (), size_t (key_name.size ())) == 0;
}

} // namespace

QOB::int64 read_setting_value (const QOB::XmlParser& element, const QOB::Plain<char>& name, const QOB::int64& def) {
    QOB::int64 ret = element.child (utf8_name (name)).value (def);
    if (is_thread_concurrency (name)) {
        // A count of 0 means the platform cannot tell: no cap then. Signed, so
        // a value of 0 or below stays as read.
        const QOB::int64 hardware_threads = QOB::Thread::hardware_concurrency ();
        if (hardware_threads > 0 && ret > hardware_threads)
            ret = hardware_threads;
    }
    return ret;
}

} // namespace ZORV

#include "ConsistencyProc.hpp"

#include "frame/ByteView.hpp"

namespace ZORV {

namespace {

using QOB::int64;

// The "_Quorlane" element of one copy, or an empty handle when the copy is
// missing, unreadable or malformed.
QOB::XmlParser read_setting_copy (const QOB::String<char>& path) {
    QOB::XmlParser ret;
    QOB::_CALL_TRY_ (
        [&] () {
            const QOB::Buffer<QOB::uint8> r1x = QOB::FileSystemProc::load_file (path);
            const QOB::XmlParser r2x = QOB::XmlParser::make (byte_view (r1x));
            ret = r2x.child (QOB::Plain<QOB::uint8> ("_Quorlane"));
        },
        [&] () { ret = QOB::XmlParser (); });
    return ret;
}

bool is_separator (const char& item) {
    return item == '/' || item == '\\';
}

// Whether the component text[lb, rb) is exactly "..".
bool is_parent_component (const QOB::String<char>& text, const int64& lb, const int64& rb) {
    return rb - lb == 2 && text.get (lb) == '.' && text.get (lb + 1) == '.';
}

bool is_plain_name (const QOB::String<char>& value) {
    const int64 r1x = value.length ();
    if (r1x == 0)
        return false;
    for (int64 i = 0; i < r1x; i++) {
        if (is_separator (value.get (i)))
            return false;
    }
    if (r1x == 1 && value.get (0) == '.')
        return false;
    return !is_parent_component (value, 0, r1x);
}

bool is_relative_path (const QOB::String<char>& value) {
    const int64 r1x = value.length ();
    if (r1x == 0 || is_separator (value.get (0)))
        return false;
    int64 ix = 0;
    for (int64 i = 0; i <= r1x; i++) {
        if (i < r1x && !is_separator (value.get (i)))
            continue;
        if (is_parent_component (value, ix, i))
            return false;
        ix = i + 1;
    }
    return true;
}

} // namespace

QOB::XmlParser ConsistencyProc::load_Quorlane_setting_xml (const QOB::String<char>& folder) {
    const QOB::Plain<char> r1x = "setting.xml";
    QOB::Array<QOB::XmlParser> rax = QOB::Array<QOB::XmlParser> (3);
    const QOB::String<char> r2x = folder + r1x;
    rax[0] = read_setting_copy (r2x);
    const QOB::String<char> r3x = QOB::FileSystemProc::current_directory () + r1x;
    // One file reached by two routes is merged once.
    if (!QOB::FileSystemProc::identical_file (r3x, r2x))
        rax[1] = read_setting_copy (r3x);
    const QOB::String<char> r4x = QOB::module_file_name () + r1x;
    if (!QOB::FileSystemProc::identical_file (r4x, r2x) && !QOB::FileSystemProc::identical_file (r4x, r3x))
        rax[2] = read_setting_copy (r4x);
    return QOB::XmlParser::make (rax);
}

void ConsistencyProc::check_file_existance (const QOB::String<char>& path) {
    if (QOB::FileSystemProc::find_file (path))
        return;
    QOB::console_blank_print ();
    QOB::console_error ("missing file : ", path);
    dynamic_assert (false);
}

QOB::String<char> ConsistencyProc::asset_file_distort_table_txt () {
    const QOB::Plain<char> r1x = "asset/distortion.txt";
    QOB::String<char> ret;
    const QOB::String<char> r2x = QOB::FileSystemProc::current_directory () + r1x;
    if (QOB::FileSystemProc::find_file (r2x)) {
        ret = r2x;
    } else {
        const QOB::String<char> r3x = QOB::module_file_name () + r1x;
        if (QOB::FileSystemProc::find_file (r3x))
            ret = r3x;
    }
    dynamic_assert (!ret.empty ());
    return ret;
}

void ConsistencyProc::compute_read_array_from_json (const QOB::Array<QOB::JsonParser>& list,
                                                    const QOB::Set<int64>& index, QOB::BitSet<>& group) {
    for (const QOB::JsonParser& i : list) {
        const int64 r1x = i.value (int64 (-1));
        // Unknown ids and ids mapped to -1 both map to -1.
        const int64 ix = index.map (r1x);
        if (ix == QOB::VAR_NONE)
            continue;
        dynamic_assert (ix >= 0 && ix < group.size ());
        group.get (ix) = true;
    }
}

void ConsistencyProc::check_relative_name (const QOB::String<char>& file, const QOB::String<char>& value) {
    const bool plain_name = is_plain_name (value);
    if (!plain_name) {
        QOB::console_blank_print ();
        QOB::console_error ("refused file name : ", value, " in ", file);
    }
    dynamic_assert (plain_name);
}

void ConsistencyProc::check_relative_path (const QOB::String<char>& file, const QOB::String<char>& value) {
    const bool relative_path = is_relative_path (value);
    if (!relative_path) {
        QOB::console_blank_print ();
        QOB::console_error ("refused path : ", value, " in ", file);
    }
    dynamic_assert (relative_path);
}

void ConsistencyProc::check_unique_output (const QOB::String<char>& file, const QOB::String<char>& value,
                                           QOB::Set<QOB::String<char>>& seen) {
    const bool unique_output = seen.find (value) == QOB::VAR_NONE;
    if (!unique_output) {
        QOB::console_blank_print ();
        QOB::console_error ("refused duplicate output : ", value, " in ", file);
    }
    dynamic_assert (unique_output);
    seen.add (value, seen.length ());
}

// Built for Linux: the second form.
QOB::String<char> choose_platform_path (const QOB::String<char>& windows_form, const QOB::String<char>& linux_form) {
    return linux_form;
}

} // namespace ZORV

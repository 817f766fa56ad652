#include "project/ProjectFile.hpp"

#include "ConsistencyProc.hpp"
#include "containment/Containment.hpp"
#include "frame/ByteView.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

namespace ZORV {

QOB::Buffer<QOB::uint8> load_project_file (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    if (!Containment::anything_at (path)) {
        QOB::console_blank_print ();
        QOB::console_error ("missing file : ", path);
    }
    return Containment::load_file (working_path, path);
}

QOB::JsonParser load_project_json (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    const QOB::Buffer<QOB::uint8> r1x = load_project_file (working_path, path);
    return parse_project_json (path, byte_view (r1x));
}

QOB::JsonParser load_project_json_if_present (const QOB::String<char>& working_path, const QOB::String<char>& path) {
    if (!Containment::anything_at (path))
        return QOB::JsonParser ();
    return load_project_json (working_path, path);
}

QOB::JsonParser parse_project_json (const QOB::String<char>& path, const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& text) {
    QOB::JsonParser::PARSE_FAILURE rax;
    QOB::JsonParser ret;
    try {
        ret = QOB::JsonParser::make (text, rax);
    } catch (const QOB::Exception&) {
        QOB::console_blank_print ();
        QOB::console_error ("not valid JSON : ", path, " : line ", rax.mLine, ", column ", rax.mColumn, " : expected ",
                            QOB::String<char> (rax.mExpected));
        throw;
    }
    return ret;
}

} // namespace ZORV

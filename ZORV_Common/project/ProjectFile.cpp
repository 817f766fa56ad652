#include "project/ProjectFile.hpp"

#include "ConsistencyProc.hpp"
#include "frame/ByteView.hpp"

#include "qob_debugger.hpp"
#include "qob_filesystem.hpp"

namespace ZORV {

QOB::JsonParser load_project_json (const ProjectFolder& project, const QOB::String<char>& path) {
    return load_project_json (project.open_for_reading (path), path);
}

QOB::JsonParser load_project_json (const QOB::Resolution& file, const QOB::String<char>& path) {
    const QOB::Buffer<QOB::uint8> r1x = ProjectFolder::load (file, path);
    return parse_project_json (path, byte_view (r1x));
}

QOB::JsonParser load_project_json_if_present (const ProjectFolder& project, const QOB::String<char>& path) {
    const QOB::Resolution r1x = project.open_for_reading (path);
    if (r1x.is (QOB::Standing::NOTHING))
        return QOB::JsonParser ();
    return load_project_json (r1x, path);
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

/*
 * Loads a project file as bytes and parses them as JSON, carrying the path along so that a parse
 * error can be logged with it. The loading functions all end in parse_project_json.
 */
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
    const QOB::Buffer<QOB::uint8> content = ProjectFolder::load (file, path);
    return parse_project_json (path, byte_view (content));
}

QOB::JsonParser load_project_json_if_present (const ProjectFolder& project, const QOB::String<char>& path) {
    const QOB::Resolution opened = project.open_for_reading (path);
    // Only the standing NOTHING gives the empty handle. Any other one goes on to the load, so a
    // file that is there but cannot be read is not taken for a missing one.
    if (opened.is (QOB::Standing::NOTHING))
        return QOB::JsonParser ();
    return load_project_json (opened, path);
}

QOB::JsonParser parse_project_json (const QOB::String<char>& path, const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& text) {
    // Declared outside the try block, so that the handler can still read the position the parser
    // left in it.
    QOB::JsonParser::PARSE_FAILURE failure;
    QOB::JsonParser ret;
    try {
        ret = QOB::JsonParser::make (text, failure);
    } catch (const QOB::Exception&) {
        QOB::console_blank_print ();
        QOB::console_error ("not valid JSON : ", path, " : line ", failure.mLine, ", column ", failure.mColumn,
                            " : expected ", QOB::String<char> (failure.mExpected));
        throw;
    }
    return ret;
}

} // namespace ZORV

/*
 * Builds JSON text in a fixed buffer, where mRepeater supplies the line break, comma and indent
 * before an item and the brackets change its depth. A value must directly follow name, and an
 * array item needs element before it, since open and the value writes start no line themselves.
 * Nothing reaches the disk until save.
 */
#include "project/JsonFileWriter.hpp"

#include "ConsistencyProc.hpp"
#include "containment/ProjectFolder.hpp"

namespace ZORV {

using QOB::int64;
using QOB::uint8;

JsonFileWriter::JsonFileWriter (const int64& buffer_size)
    : mWriter (QOB::SharedRef<QOB::Buffer<uint8, QOB::ARGC<-2>>>::make (buffer_size)),
      mRepeater (QOB::Plain<char> ("\t"), QOB::Plain<char> (",")) {}

void JsonFileWriter::open (const char& bracket) {
    mWriter.write (bracket);
    mRepeater.lock ();
}

void JsonFileWriter::close (const char& bracket) {
    // Unlocking comes first so that the bracket lines up with the line that opened it; the other
    // order would indent it one level too deep.
    mRepeater.unlock ();
    mWriter.write (mRepeater);
    mWriter.write (bracket);
}

void JsonFileWriter::name (const QOB::Plain<char>& name) {
    mWriter.write (mRepeater);
    mWriter.write ('\"');
    mWriter.write (name);
    mWriter.write ("\":");
}

void JsonFileWriter::element () {
    mWriter.write (mRepeater);
}

void JsonFileWriter::member (const QOB::Plain<char>& name, const QOB::String<uint8>& text) {
    this->name (name);
    QOB::write_json_string (mWriter, text);
}

void JsonFileWriter::member (const QOB::Plain<char>& name, const int64& value) {
    this->name (name);
    mWriter.write (value);
}

// A string literal passed as the value would land here, because pointer to bool beats a conversion
// to QOB::String.
void JsonFileWriter::member (const QOB::Plain<char>& name, const bool& value) {
    this->name (name);
    mWriter.write (value);
}

void JsonFileWriter::member (const QOB::Plain<char>& name, const float& value) {
    this->name (name);
    // Going through the double overload instead would widen 0.1f to about 0.100000001.
    QOB::write_float_text (mWriter, value);
}

void JsonFileWriter::member (const QOB::Plain<char>& name, const double& value) {
    this->name (name);
    mWriter.write (value);
}

JsonFileWriter make_json_file_writer (const QOB::String<char>& path, const int64& buffer_size) {
    try {
        return JsonFileWriter (buffer_size);
    } catch (const QOB::Exception&) {
        // A size of 0 or less is named by the caller as too small.
        if (buffer_size > 0)
            QOB::report_unsaved_because (path, QOB::String<char>::make ("mFileWriterBufferSize (", buffer_size,
                                                                        " bytes) too large to allocate"));
        throw;
    }
}

void JsonFileWriter::save (const ProjectFolder& project, const QOB::String<char>& path) const {
    project.save (path, mWriter.raw ());
}

} // namespace ZORV

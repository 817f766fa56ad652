#pragma once

// JsonFileWriter: the one way the module writes a JSON file. The text is
// streamed into one buffer of a fixed size (the "mFileWriterBufferSize"
// setting) in the module's layout: CR LF line ends, one TAB per level, a
// leading "," before every sibling but the first, no space outside strings.
// The buffer is zero-filled lazily, so an unused large buffer costs nothing.
// Text that does not fit fails the writer's assertion before anything is
// saved, and save replaces the file whole, so an old file is never torn.

#include "containment/ProjectFolder.hpp"
#include "qob_debugger.hpp"
#include "qob_stream.hpp"

#include <utility>

namespace ZORV {

class JsonFileWriter {
public:
    explicit JsonFileWriter (const QOB::int64& buffer_size);

    // "{" or "[", then one level deeper.
    void open (const char& bracket);

    // One level up, then the closing bracket on a line of its own.
    void close (const char& bracket);

    // A new line for the next member, then "name":
    void name (const QOB::Plain<char>& name);

    // A new line for the next array element.
    void element ();

    // Members with their value; texts as JSON strings.
    void member (const QOB::Plain<char>& name, const QOB::String<QOB::uint8>& text);
    void member (const QOB::Plain<char>& name, const QOB::int64& value);
    void member (const QOB::Plain<char>& name, const bool& value);
    // Six significant digits; a non-finite value is written null.
    void member (const QOB::Plain<char>& name, const float& value);
    void member (const QOB::Plain<char>& name, const double& value);

    // For values the members above do not cover.
    QOB::TextWriter<QOB::uint8>& writer () { return mWriter; }
    QOB::TextRepeater<QOB::uint8>& repeater () { return mRepeater; }

    // Replaces the file at path of the project with the text written
    // so far.
    void save (const ProjectFolder& project, const QOB::String<char>& path) const;

    // The buffer cannot take the next piece of the layout: it is full, or
    // too full for a line end, which keeps room for two more elements.
    bool out_of_room () const { return mWriter.length () + 2 >= mWriter.size (); }

private:
    QOB::TextWriter<QOB::uint8> mWriter;
    QOB::TextRepeater<QOB::uint8> mRepeater;
};

// The writer of buffer_size bytes for the file at path. A buffer that
// cannot be allocated logs ERROR "file not saved : " with the path and the
// setting "mFileWriterBufferSize" before the allocation's own failure goes
// on.
JsonFileWriter make_json_file_writer (const QOB::String<char>& path, const QOB::int64& buffer_size);

// Writes the file at path of the project whole: body writes the text
// into a writer of buffer_size bytes, which then replaces the file. A text
// that does not fit logs ERROR "file not saved : " with the path and the
// setting "mFileWriterBufferSize" before the writer's own failure goes on.
template <class BODY>
void write_json_file (const ProjectFolder& project, const QOB::String<char>& path, const QOB::int64& buffer_size,
                      BODY&& body) {
    const auto report = [&] () {
        QOB::report_unsaved_because (
            path, QOB::String<char>::make ("larger than mFileWriterBufferSize (", buffer_size, " bytes)"));
    };
    if (buffer_size <= 0)
        report ();
    JsonFileWriter writer = make_json_file_writer (path, buffer_size);
    try {
        std::forward<BODY> (body) (writer);
    } catch (const QOB::Exception&) {
        if (buffer_size > 0 && writer.out_of_room ())
            report ();
        throw;
    }
    writer.save (project, path);
}

} // namespace ZORV

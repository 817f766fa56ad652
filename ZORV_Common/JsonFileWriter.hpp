#pragma once

// JsonFileWriter: the one way the module writes a JSON file. The text is
// streamed into one buffer of a fixed size (the "mFileWriterBufferSize"
// setting) in the module's layout: CR LF line ends, one TAB per level, a
// leading "," before every sibling but the first, no space outside strings.
// The buffer is zero-filled lazily, so an unused large buffer costs nothing.
// Text that does not fit fails the writer's assertion before anything is
// saved, and save replaces the file whole, so an old file is never torn.

#include "qob_stream.hpp"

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

    // Replaces the file at path with the text written so far.
    void save (const QOB::String<char>& path) const;

private:
    QOB::TextWriter<QOB::uint8> mWriter;
    QOB::TextRepeater<QOB::uint8> mRepeater;
};

} // namespace ZORV

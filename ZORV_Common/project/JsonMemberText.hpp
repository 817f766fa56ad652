#pragma once

// The members of a JSON file that a writer does not understand, kept as text
// so that a rewrite carries them over unchanged in meaning. They are written
// back in the module's layout (one item per line) and as valid JSON, even
// where the old file used a form that only the module's own reader accepts.

#include "qob_stream.hpp"

#include <string>
#include <vector>

namespace ZORV {

struct JsonMemberText {
    // The member name, decoded.
    QOB::String<QOB::uint8> mName;
    // The value as it stands in the file.
    std::string mValue;
};

// The root object's members in document order. The text must be one that
// QOB::JsonParser has read; a root that is not an object has no members.
std::vector<JsonMemberText> root_member_texts (const QOB::Buffer<QOB::uint8, QOB::ARGC<-4>>& text);

// One value of such a text: strings with the writer's escapes, true, false
// and null in lower case, numbers as JSON spells them, and the members and
// elements of objects and arrays each on a line of its own.
void write_json_value_text (QOB::TextWriter<QOB::uint8>& writer, QOB::TextRepeater<QOB::uint8>& repeater,
                            const std::string& value);

} // namespace ZORV

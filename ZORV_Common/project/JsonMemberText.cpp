/*
 * Splits the root object of a JSON text into decoded names and raw value text, and writes such a
 * raw value back in normal form. Both directions use JsonTextWalk, a cursor that moves over the
 * text token by token without validating it. Writing recurses between write_value and
 * write_container, following the nesting of the value, while the caller's TextRepeater carries the
 * indent.
 */
#include "project/JsonMemberText.hpp"

#include "qob_serialization.hpp"

namespace ZORV {

namespace {

using QOB::int64;
using QOB::uint8;

// A walk over JSON text that has already been parsed, so every token is
// known to be well formed; reading past the end gives 0.
class JsonTextWalk {
public:
    // Keeps only the pointer, so the text must outlive the walk.
    JsonTextWalk (const uint8* const& text, const int64& size) : mText (text), mSize (size), mAt (0) {}

    uint8 top () const { return at (mAt); }

    uint8 at (const int64& index) const { return index < mSize ? mText[index] : uint8 (0); }

    void advance (const int64& count) { mAt += count; }

    // The white space of the module's reader, which is wider than JSON's.
    void skip_space () {
        // The loop also stops at the end of the text, since top then gives 0, which is not in the
        // set.
        while (true) {
            const uint8 unit = top ();
            if (!(unit == 32 || unit == 9 || unit == 11 || unit == 8 || unit == 13 || unit == 10 || unit == 12))
                return;
            mAt++;
        }
    }

    void skip_bom () {
        if (at (0) == 0xEF && at (1) == 0xBB && at (2) == 0xBF)
            mAt = 3;
    }

    // The string token at the position, quotes included.
    std::string take_string () {
        const int64 start = mAt;
        skip_string ();
        return text (start);
    }

    // The whole value at the position, nested values included.
    std::string take_value () {
        const int64 start = mAt;
        const uint8 first = top ();
        if (first == '"')
            skip_string ();
        else if (first == '{' || first == '[')
            skip_nested ();
        else
            take_scalar ();
        return text (start);
    }

    // The characters of a number or a word.
    std::string take_scalar () {
        const int64 start = mAt;
        while (is_scalar_unit (top ()))
            mAt++;
        return text (start);
    }

private:
    void skip_string () {
        mAt++;
        while (mAt < mSize && top () != '"') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string; the digits of a unicode escape pass as ordinary characters.
            if (top () == '\\')
                mAt++;
            mAt++;
        }
        mAt++;
    }

    void skip_nested () {
        // One counter serves both bracket kinds, which is enough because the text is known to be
        // balanced. For {"a":[1]} it runs 1, 2, 1, 0 and the walk stops just after the last brace.
        // Strings are skipped whole, so brackets inside them do not count.
        int64 depth = 0;
        do {
            const uint8 unit = top ();
            if (unit == '"') {
                skip_string ();
                continue;
            }
            if (unit == '{' || unit == '[')
                depth++;
            else if (unit == '}' || unit == ']')
                depth--;
            mAt++;
        } while (depth > 0 && mAt < mSize);
    }

    static bool is_scalar_unit (const uint8& item) {
        return (item >= '0' && item <= '9') || (item >= 'a' && item <= 'z') || (item >= 'A' && item <= 'Z') ||
               item == '+' || item == '-' || item == '.';
    }

    std::string text (const int64& from) const {
        // skip_string can step past the end on an unterminated string, so the end is clamped to
        // the size.
        const int64 end = mAt < mSize ? mAt : mSize;
        return std::string (reinterpret_cast<const char*> (mText + from), std::size_t (end - from));
    }

    const uint8* mText;
    int64 mSize;
    int64 mAt;
};

// The text of a string token, decoded by the module's own reader. A token
// without escapes is its own text between the quotes, which the reader has
// already checked; only the others need a parse of their own.
QOB::String<uint8> decode_string (const std::string& token) {
    if (token.size () >= 2 && token.find ('\\') == std::string::npos) {
        QOB::String<uint8> ret (int64 (token.size () - 2));
        for (std::size_t i = 1; i + 1 < token.size (); i++)
            ret.get (int64 (i - 1)) = uint8 (token[i]);
        return ret;
    }
    // The parser reads a view of token with its quotes, because a quoted string is a complete JSON
    // value by itself.
    const QOB::Buffer<uint8, QOB::ARGC<-4>> escaped (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (token.data ()), int64 (token.size ()));
    return QOB::JsonParser::make (escaped).value ();
}

// JSON has no leading plus and no point without digits after it.
void write_number (QOB::TextWriter<uint8>& writer, const std::string& number) {
    // The text "+5." comes out as "5" and "+1.e3" as "1e3"; a plus in an exponent is kept, because
    // only position 0 is tested.
    for (std::size_t i = 0; i < number.size (); i++) {
        const char unit = number[i];
        if (unit == '+' && i == 0)
            continue;
        if (unit == '.' && !(i + 1 < number.size () && number[i + 1] >= '0' && number[i + 1] <= '9'))
            continue;
        writer.write (unit);
    }
}

void write_value (JsonTextWalk& walk, QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater);

void write_container (JsonTextWalk& walk, QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater) {
    const bool is_object = walk.top () == '{';
    const char opening = is_object ? '{' : '[';
    const char closing = is_object ? '}' : ']';
    walk.advance (1);
    walk.skip_space ();
    writer.write (opening);
    // An empty container stays on one line, as [] or {}, and the repeater is not touched.
    if (walk.top () == uint8 (closing)) {
        walk.advance (1);
        writer.write (closing);
        return;
    }
    {
        // The guard holds the deeper indent for this block only; it has to end before the line of
        // the closing bracket is written.
        const QOB::ScopedGuard<QOB::TextRepeater<uint8>> indent (repeater);
        while (true) {
            writer.write (repeater);
            if (is_object) {
                QOB::write_json_string (writer, decode_string (walk.take_string ()));
                writer.write (':');
                walk.skip_space ();
                // Steps over the colon; white space after it is left to write_value.
                walk.advance (1);
            }
            write_value (walk, writer, repeater);
            walk.skip_space ();
            if (walk.top () != ',')
                break;
            walk.advance (1);
            walk.skip_space ();
        }
    }
    walk.advance (1);
    writer.write (repeater);
    writer.write (closing);
}

void write_value (JsonTextWalk& walk, QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater) {
    walk.skip_space ();
    const uint8 first = walk.top ();
    if (first == '"') {
        QOB::write_json_string (writer, decode_string (walk.take_string ()));
    } else if (first == '{' || first == '[') {
        write_container (walk, writer, repeater);
    } else if (first == 't' || first == 'T') {
        // The first letter decides, so True and TRUE are also written as true; the word must still
        // be taken to move the walk past it.
        walk.take_scalar ();
        writer.write ("true");
    } else if (first == 'f' || first == 'F') {
        walk.take_scalar ();
        writer.write ("false");
    } else if (first == 'n') {
        walk.take_scalar ();
        writer.write ("null");
    } else {
        write_number (writer, walk.take_scalar ());
    }
}

} // namespace

std::vector<JsonMemberText> root_member_texts (const QOB::Buffer<uint8, QOB::ARGC<-4>>& text) {
    std::vector<JsonMemberText> ret;
    if (text.size () == 0)
        return ret;
    JsonTextWalk walk (&text.get (0), text.size ());
    walk.skip_bom ();
    walk.skip_space ();
    if (walk.top () != '{')
        return ret;
    walk.advance (1);
    walk.skip_space ();
    if (walk.top () == '}')
        return ret;
    // For {"a": [1, 2], "b": 3} this yields a with the text [1, 2] and b with 3. Inner spacing is
    // kept, and a repeated name gives a second entry.
    while (true) {
        JsonMemberText member;
        member.mName = decode_string (walk.take_string ());
        walk.skip_space ();
        walk.advance (1);
        walk.skip_space ();
        member.mValue = walk.take_value ();
        ret.push_back (std::move (member));
        walk.skip_space ();
        if (walk.top () != ',')
            break;
        walk.advance (1);
        walk.skip_space ();
    }
    return ret;
}

// Writes the value alone: the caller has to place the line and the name first, with repeater
// already at the depth of that line.
void write_json_value_text (QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater,
                            const std::string& value) {
    JsonTextWalk walk (reinterpret_cast<const uint8*> (value.data ()), int64 (value.size ()));
    write_value (walk, writer, repeater);
}

} // namespace ZORV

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
    JsonTextWalk (const uint8* const& text, const int64& size) : mText (text), mSize (size), mAt (0) {}

    uint8 top () const { return at (mAt); }

    uint8 at (const int64& index) const { return index < mSize ? mText[index] : uint8 (0); }

    void advance (const int64& count) { mAt += count; }

    // The white space of the module's reader, which is wider than JSON's.
    void skip_space () {
        while (true) {
            const uint8 r1x = top ();
            if (!(r1x == 32 || r1x == 9 || r1x == 11 || r1x == 8 || r1x == 13 || r1x == 10 || r1x == 12))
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
        const int64 r1x = mAt;
        skip_string ();
        return text (r1x);
    }

    // The whole value at the position, nested values included.
    std::string take_value () {
        const int64 r1x = mAt;
        const uint8 r2x = top ();
        if (r2x == '"')
            skip_string ();
        else if (r2x == '{' || r2x == '[')
            skip_nested ();
        else
            take_scalar ();
        return text (r1x);
    }

    // The characters of a number or a word.
    std::string take_scalar () {
        const int64 r1x = mAt;
        while (is_scalar_unit (top ()))
            mAt++;
        return text (r1x);
    }

private:
    void skip_string () {
        mAt++;
        while (mAt < mSize && top () != '"') {
            if (top () == '\\')
                mAt++;
            mAt++;
        }
        mAt++;
    }

    void skip_nested () {
        int64 depth = 0;
        do {
            const uint8 r1x = top ();
            if (r1x == '"') {
                skip_string ();
                continue;
            }
            if (r1x == '{' || r1x == '[')
                depth++;
            else if (r1x == '}' || r1x == ']')
                depth--;
            mAt++;
        } while (depth > 0 && mAt < mSize);
    }

    static bool is_scalar_unit (const uint8& item) {
        return (item >= '0' && item <= '9') || (item >= 'a' && item <= 'z') || (item >= 'A' && item <= 'Z') ||
               item == '+' || item == '-' || item == '.';
    }

    std::string text (const int64& from) const {
        const int64 r1x = mAt < mSize ? mAt : mSize;
        return std::string (reinterpret_cast<const char*> (mText + from), std::size_t (r1x - from));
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
    const QOB::Buffer<uint8, QOB::ARGC<-4>> r1x (
        QOB::BUFFER_VIEW_TAG (), reinterpret_cast<const uint8 (*)[]> (token.data ()), int64 (token.size ()));
    return QOB::JsonParser::make (r1x).value ();
}

// JSON has no leading plus and no point without digits after it.
void write_number (QOB::TextWriter<uint8>& writer, const std::string& number) {
    for (std::size_t i = 0; i < number.size (); i++) {
        const char r1x = number[i];
        if (r1x == '+' && i == 0)
            continue;
        if (r1x == '.' && !(i + 1 < number.size () && number[i + 1] >= '0' && number[i + 1] <= '9'))
            continue;
        writer.write (r1x);
    }
}

void write_value (JsonTextWalk& walk, QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater);

void write_container (JsonTextWalk& walk, QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater) {
    const bool r1x = walk.top () == '{';
    const char r2x = r1x ? '{' : '[';
    const char r3x = r1x ? '}' : ']';
    walk.advance (1);
    walk.skip_space ();
    writer.write (r2x);
    if (walk.top () == uint8 (r3x)) {
        walk.advance (1);
        writer.write (r3x);
        return;
    }
    {
        const QOB::ScopedGuard<QOB::TextRepeater<uint8>> r4x (repeater);
        while (true) {
            writer.write (repeater);
            if (r1x) {
                QOB::write_json_string (writer, decode_string (walk.take_string ()));
                writer.write (':');
                walk.skip_space ();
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
    writer.write (r3x);
}

void write_value (JsonTextWalk& walk, QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater) {
    walk.skip_space ();
    const uint8 r1x = walk.top ();
    if (r1x == '"') {
        QOB::write_json_string (writer, decode_string (walk.take_string ()));
    } else if (r1x == '{' || r1x == '[') {
        write_container (walk, writer, repeater);
    } else if (r1x == 't' || r1x == 'T') {
        walk.take_scalar ();
        writer.write ("true");
    } else if (r1x == 'f' || r1x == 'F') {
        walk.take_scalar ();
        writer.write ("false");
    } else if (r1x == 'n') {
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
    JsonTextWalk rax (&text.get (0), text.size ());
    rax.skip_bom ();
    rax.skip_space ();
    if (rax.top () != '{')
        return ret;
    rax.advance (1);
    rax.skip_space ();
    if (rax.top () == '}')
        return ret;
    while (true) {
        JsonMemberText r1x;
        r1x.mName = decode_string (rax.take_string ());
        rax.skip_space ();
        rax.advance (1);
        rax.skip_space ();
        r1x.mValue = rax.take_value ();
        ret.push_back (std::move (r1x));
        rax.skip_space ();
        if (rax.top () != ',')
            break;
        rax.advance (1);
        rax.skip_space ();
    }
    return ret;
}

void write_json_value_text (QOB::TextWriter<uint8>& writer, QOB::TextRepeater<uint8>& repeater,
                            const std::string& value) {
    JsonTextWalk rax (reinterpret_cast<const uint8*> (value.data ()), int64 (value.size ()));
    write_value (rax, writer, repeater);
}

} // namespace ZORV

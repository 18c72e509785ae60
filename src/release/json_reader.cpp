/*
 * Turns one JSON text into a flat list of tokens in the constructor, then lets typed read methods
 * walk that list with a cursor. The Collector handler receives RapidJSON's SAX events and appends
 * each one as a JsonToken. Any text a token has goes into one shared buffer, and its end offset
 * locates it in the input. The cursor pos_ is shared by every reader method: peek looks at the
 * next token, next consumes it, and typed readers advance it past the value they read. A syntax
 * error found during the scan is stored and only surfaces when the cursor runs past the last
 * collected token, and line and column are computed from byte offsets only when an error is built.
 */
#include "release/json_reader.h"

#include <rapidjson/error/error.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <algorithm>
#include <cstdio>

namespace velmora::release {
namespace {

// Numbers stay as their source text so read_unsigned can range-check them digit by digit without
// going through a double; encoding validation rejects invalid UTF-8 bytes in the raw input.
constexpr unsigned kParseFlags = rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseIterativeFlag |
                                 rapidjson::kParseValidateEncodingFlag;

// RapidJSON 1.1 decodes an unpaired low surrogate escape ("\udc00") into the
// three bytes of a UTF-16 surrogate, which is not UTF-8. The raw input is
// validated as UTF-8, so such bytes in a decoded text can only come from there.
bool has_encoded_surrogate(const char* s, std::size_t n) {
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (static_cast<unsigned char>(s[i]) == 0xED && (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0)
            return true;
    return false;
}

// Collects the SAX events as tokens, each with the input offset just after it.
struct Collector {
    // Used only for Tell(), the count of bytes the reader has taken so far, which becomes each
    // token's end offset.
    const rapidjson::MemoryStream* stream;
    std::vector<JsonToken>* tokens;
    // Tokens store a start and a length into this buffer rather than pointers, since appending may
    // reallocate the string and move its bytes.
    std::string* strings;
    // Needed because a handler returning false and RapidJSON's other stops both end the parse with
    // an error, and only this flag tells them apart.
    bool lone_surrogate = false;  // set when a text stopped the reader for that reason

    bool push_text(JsonToken::Kind kind, const char* text, std::size_t length) {
        // Returning false stops the reader; the constructor then sees lone_surrogate and chooses
        // the surrogate message.
        if (has_encoded_surrogate(text, length)) {
            lone_surrogate = true;
            return false;
        }
        return push(kind, text, length);
    }

    bool push(JsonToken::Kind kind, const char* text = nullptr, std::size_t length = 0) {
        // The token's text starts where the buffer currently ends; for example, after "ab" is
        // stored a key "cd" gets text_start 2 and text_length 2. Tokens without text get length 0
        // and append nothing.
        std::size_t start = strings->size();
        if (length != 0)
            strings->append(text, length);
        // The reader calls the handler for a bracket before it takes the
        // bracket from the stream, for every other token after.
        bool bracket = kind == JsonToken::StartObject || kind == JsonToken::EndObject ||
                       kind == JsonToken::StartArray || kind == JsonToken::EndArray;
        tokens->push_back(JsonToken{kind, start, length, stream->Tell() + (bracket ? 1 : 0)});
        return true;
    }
    bool Null() { return push(JsonToken::Null); }
    bool Bool(bool b) { return push(b ? JsonToken::True : JsonToken::False); }
    // Numbers arrive as raw text (kParseNumbersAsStringsFlag); these are
    // never called but belong to the handler concept.
    bool Int(int) { return false; }
    bool Uint(unsigned) { return false; }
    bool Int64(std::int64_t) { return false; }
    bool Uint64(std::uint64_t) { return false; }
    bool Double(double) { return false; }
    // Keeps the number's source characters, such as "-0" or "1e3", so later checks can tell
    // integers from fractions and signs by text alone.
    bool RawNumber(const char* s, rapidjson::SizeType n, bool) { return push(JsonToken::Number, s, n); }
    bool String(const char* s, rapidjson::SizeType n, bool) { return push_text(JsonToken::String, s, n); }
    bool StartObject() { return push(JsonToken::StartObject); }
    // Keys get the same surrogate check as strings, so every decoded text in the buffer is valid
    // UTF-8.
    bool Key(const char* s, rapidjson::SizeType n, bool) { return push_text(JsonToken::Key, s, n); }
    bool EndObject(rapidjson::SizeType) { return push(JsonToken::EndObject); }
    bool StartArray() { return push(JsonToken::StartArray); }
    bool EndArray(rapidjson::SizeType) { return push(JsonToken::EndArray); }
};

// The message for a syntax error; `at` is the byte where the reader stopped,
// or -1 at the end of the input.
std::string syntax_message(rapidjson::ParseErrorCode code, int at) {
    using namespace rapidjson;
    bool at_end = at < 0;
    // `at` holds the stopping byte's value, so a value below 0x20 marks a raw control character
    // such as a newline inside a string.
    bool control = at >= 0 && at < 0x20;
    // Several codes depend on where the reader stopped: a missing quotation mark at a newline byte
    // gives the control character message, while at the end of input it gives the string EOF
    // message.
    switch (code) {
    case kParseErrorNone: return "syntax error";
    case kParseErrorDocumentEmpty: return "EOF while parsing a value";
    case kParseErrorDocumentRootNotSingular: return "trailing characters";
    case kParseErrorValueInvalid: return at_end ? "EOF while parsing a value" : "expected value";
    case kParseErrorObjectMissName: return at_end ? "EOF while parsing an object" : "key must be a string";
    case kParseErrorObjectMissColon: return at_end ? "EOF while parsing an object" : "expected `:`";
    case kParseErrorObjectMissCommaOrCurlyBracket:
        return at_end ? "EOF while parsing an object" : "expected `,` or `}`";
    case kParseErrorArrayMissCommaOrSquareBracket:
        return at_end ? "EOF while parsing a list" : "expected `,` or `]`";
    case kParseErrorStringUnicodeEscapeInvalidHex: return "invalid escape";
    case kParseErrorStringUnicodeSurrogateInvalid: return "invalid surrogate pair in unicode escape";
    case kParseErrorStringEscapeInvalid:
        return control ? "control character (\\u0000-\\u001F) found while parsing a string" : "invalid escape";
    case kParseErrorStringMissQuotationMark:
        return at_end ? "EOF while parsing a string" : "control character (\\u0000-\\u001F) found while parsing a string";
    case kParseErrorStringInvalidEncoding: return "invalid UTF-8 in a string";
    case kParseErrorNumberTooBig: return "number out of range";
    case kParseErrorNumberMissFraction: return "invalid number";
    case kParseErrorNumberMissExponent: return "invalid number";
    case kParseErrorTermination: return "syntax error";
    case kParseErrorUnspecificSyntaxError: return "syntax error";
    }
    // Reached only for codes the switch does not list.
    return "syntax error";
}

// Any '.', 'e' or 'E' marks a number as floating point, so "1.0" and "1e3" count as floats
// although their values are whole.
bool is_float_text(std::string_view text) { return text.find_first_of(".eE") != std::string_view::npos; }

// Debug form of a string in messages: quoted, with quotes, backslashes and
// control characters escaped.
std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char c : s) {
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", u);
            out += buffer;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// Formats the names for "unknown variant" messages: {"test", "stable"} gives "`test` or `stable`",
// and three names a, b, c give "one of `a`, `b`, `c`".
std::string expected_variants(std::span<const std::string_view> variants) {
    std::string out;
    if (variants.size() == 1)
        return "`" + std::string(variants[0]) + "`";
    if (variants.size() == 2)
        return "`" + std::string(variants[0]) + "` or `" + std::string(variants[1]) + "`";
    out = "one of ";
    for (std::size_t i = 0; i < variants.size(); ++i) {
        if (i != 0)
            out += ", ";
        out += '`';
        out += variants[i];
        out += '`';
    }
    return out;
}

}  // namespace

std::string JsonError::text() const {
    return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

// At most one syntax error is recorded, since the three branches exclude one another. Its offset
// is the byte where reading stopped, and peek adds one so that byte counts as read.
JsonReader::JsonReader(std::string_view text) : text_(text) {
    rapidjson::MemoryStream stream(text.data(), text.size());
    Collector collector{&stream, &tokens_, &strings_};
    rapidjson::Reader reader;
    rapidjson::ParseResult result = reader.Parse<kParseFlags>(stream, collector);
    // Tokens collected before the stop stay in tokens_, so values before the error can still be
    // read.
    if (result.IsError() && collector.lone_surrogate) {
        syntax_error_ = true;
        // The reader stopped after the closing quote; report the quote.
        syntax_error_offset_ = result.Offset() - 1;
        syntax_error_message_ = "lone surrogate in unicode escape";
    } else if (result.IsError()) {
        syntax_error_ = true;
        syntax_error_offset_ = result.Offset();
        syntax_error_message_ = syntax_message(
            result.Code(), result.Offset() < text.size() ? static_cast<unsigned char>(text[result.Offset()]) : -1);
    } else if (stream.Tell() < text.size()) {
        // The stream reads a NUL byte as the end of input; anything from
        // there on is still text after the value.
        syntax_error_ = true;
        syntax_error_offset_ = stream.Tell();
        syntax_error_message_ = "trailing characters";
    }
}

namespace {

// Line (from 1) and column (bytes of that line) once `consumed` bytes are read.
void position(std::string_view text, std::size_t consumed, std::size_t& line, std::size_t& column) {
    consumed = std::min(consumed, text.size());
    line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(consumed), '\n'));
    std::size_t last_break = text.substr(0, consumed).rfind('\n');
    column = last_break == std::string_view::npos ? consumed : consumed - last_break - 1;
}

}  // namespace

// Fails only once every collected token is consumed. The failure is the stored syntax error if
// there is one, otherwise an unexpected end of input placed at the end of the text.
JsonResult<const JsonToken*> JsonReader::peek() {
    if (pos_ < tokens_.size())
        return &tokens_[pos_];
    JsonError error;
    if (syntax_error_) {
        error.message = syntax_error_message_;
        // The byte that stopped the reader counts as read.
        position(text_, syntax_error_offset_ + 1, error.line, error.column);
    } else {
        error.message = "EOF while parsing a value";
        position(text_, text_.size(), error.line, error.column);
    }
    return fail(std::move(error));
}

// When peek fails, the error propagates and pos_ is left unchanged.
JsonResult<const JsonToken*> JsonReader::next() {
    const Token* token = VELMORA_TRY(peek());
    ++pos_;
    return token;
}

JsonError JsonReader::error_after(const Token& token, std::string message) const {
    JsonError error{std::move(message), 1, 0};
    position(text_, token.end_offset, error.line, error.column);
    return error;
}

JsonError JsonReader::error_here(std::string message) const {
    JsonError error{std::move(message), 1, 0};
    position(text_, pos_ == 0 ? 0 : tokens_[pos_ - 1].end_offset, error.line, error.column);
    return error;
}

// Example: a number token "1.5" where "u64" is wanted gives "invalid type: floating point `1.5`,
// expected u64", placed just after the number.
JsonError JsonReader::invalid_type(const Token& token, std::string_view expected) const {
    std::string_view text(strings_.data() + token.text_start, token.text_length);
    std::string found;
    switch (token.kind) {
    case Token::Null: found = "null"; break;
    case Token::False: found = "boolean `false`"; break;
    case Token::True: found = "boolean `true`"; break;
    case Token::Number:
        found = (is_float_text(text) ? "floating point `" : "integer `") + std::string(text) + "`";
        break;
    case Token::String: found = "string " + quoted(text); break;
    case Token::Key: found = "key " + quoted(text); break;
    case Token::StartObject: found = "map"; break;
    case Token::StartArray: found = "sequence"; break;
    case Token::EndObject: found = "end of map"; break;
    case Token::EndArray: found = "end of sequence"; break;
    }
    return error_after(token, "invalid type: " + found + ", expected " + std::string(expected));
}

// A fraction or exponent is a type error, while a minus sign or a value above max is a value
// error. The test `value > (max - digit) / 10` is value*10+digit > max rearranged so it cannot
// overflow. With max 4294967295 and text "4294967296", the value after 429496729 meets a last
// digit 6, whose limit is 429496728, so the text is rejected. A last digit 5 has limit 429496729
// and yields 4294967295.
JsonResult<std::uint64_t> JsonReader::read_unsigned(std::uint64_t max, std::string_view name) {
    const Token* t = VELMORA_TRY(next());
    if (t->kind != Token::Number || is_float_text(std::string_view(strings_.data() + t->text_start, t->text_length)))
        return fail(invalid_type(*t, name));
    std::string_view text(strings_.data() + t->text_start, t->text_length);
    // The reader has checked the grammar: an optional minus, then digits
    // without a superfluous leading zero.
    bool in_range = text[0] != '-';
    std::uint64_t value = 0;
    for (char c : text) {
        if (!in_range)
            break;
        auto digit = static_cast<std::uint64_t>(c - '0');
        if (value > (max - digit) / 10)
            in_range = false;
        else
            value = value * 10 + digit;
    }
    if (!in_range)
        return fail(error_after(*t, "invalid value: integer `" + std::string(text) + "`, expected " + std::string(name)));
    return value;
}

JsonResult<std::uint64_t> JsonReader::read_u64() { return read_unsigned(UINT64_MAX, "u64"); }

JsonResult<std::uint32_t> JsonReader::read_u32() {
    // read_unsigned already bounds the value by UINT32_MAX, so the narrowing cast keeps it
    // unchanged.
    return static_cast<std::uint32_t>(VELMORA_TRY(read_unsigned(UINT32_MAX, "u32")));
}

JsonResult<bool> JsonReader::read_bool() {
    const Token* t = VELMORA_TRY(next());
    if (t->kind == Token::True)
        return true;
    if (t->kind == Token::False)
        return false;
    return fail(invalid_type(*t, "a boolean"));
}

JsonResult<std::string> JsonReader::read_string() {
    const Token* t = VELMORA_TRY(next());
    if (t->kind != Token::String)
        return fail(invalid_type(*t, "a string"));
    return std::string(strings_.data() + t->text_start, t->text_length);
}

JsonResult<Version> JsonReader::read_version() {
    const Token* t = VELMORA_TRY(next());
    if (t->kind != Token::String)
        return fail(invalid_type(*t, "a semantic version"));
    auto parsed = parse_version(std::string_view(strings_.data() + t->text_start, t->text_length));
    if (!parsed.has_value())
        return fail(error_after(*t, std::move(parsed).error()));
    return std::move(parsed).value();
}

JsonResult<DateTime> JsonReader::read_datetime() {
    const Token* t = VELMORA_TRY(next());
    if (t->kind != Token::String)
        return fail(invalid_type(*t, "an RFC 3339 date-time"));
    auto parsed = parse_rfc3339(std::string_view(strings_.data() + t->text_start, t->text_length));
    if (!parsed.has_value())
        return fail(error_after(*t, std::move(parsed).error()));
    return parsed.value();
}

JsonResult<bool> JsonReader::skip_null() {
    // Uses peek so nothing is consumed unless the token is null; a syntax error at this point
    // still fails instead of giving false.
    const Token* t = VELMORA_TRY(peek());
    if (t->kind != Token::Null)
        return false;
    ++pos_;
    return true;
}

// A scalar leaves depth at 0 and ends the loop after one token; a container ends when its closing
// token brings depth back to 0. For [1,{"a":2}] depth runs 1, 1, 2, 2, 2, 1, 0. Key tokens never
// change depth.
JsonResult<void> JsonReader::skip_value() {
    // Iterative, so a deeply nested value costs no stack.
    std::size_t depth = 0;
    do {
        const Token* t = VELMORA_TRY(next());
        switch (t->kind) {
        case Token::StartObject:
        case Token::StartArray: ++depth; break;
        case Token::EndObject:
        case Token::EndArray: --depth; break;
        case Token::Null:
        case Token::False:
        case Token::True:
        case Token::Number:
        case Token::String:
        case Token::Key: break;
        }
    } while (depth != 0);
    return {};
}

JsonResult<void> JsonReader::read_record(std::string_view struct_name, std::span<const JsonField> fields) {
    const Token* t = VELMORA_TRY(next());
    if (t->kind == Token::StartObject) {
        // seen[i] records which table entries have been read, so a repeated key can be rejected
        // and missing required keys found at the end.
        std::vector<bool> seen(fields.size(), false);
        while (true) {
            const Token* key = VELMORA_TRY(next());
            // Required fields are checked only at the closing brace, in table order, so the error
            // names the first missing one and points just after the '}'.
            if (key->kind == Token::EndObject) {
                for (std::size_t i = 0; i < fields.size(); ++i)
                    if (fields[i].required && !seen[i])
                        return fail(error_after(*key, "missing field `" + std::string(fields[i].name) + "`"));
                return {};
            }
            std::string_view name(strings_.data() + key->text_start, key->text_length);
            // Keys match by exact byte equality with a linear search; a key not in the table is
            // skipped with its whole value, however nested.
            auto field = std::find_if(fields.begin(), fields.end(), [&](const JsonField& f) { return f.name == name; });
            if (field == fields.end()) {
                VELMORA_TRY(skip_value());
                continue;
            }
            auto index = static_cast<std::size_t>(field - fields.begin());
            // A repeated known key fails before its value is read, positioned after the key.
            if (seen[index])
                return fail(error_after(*key, "duplicate field `" + std::string(name) + "`"));
            seen[index] = true;
            // The field's read has to consume exactly the key's value, because the next turn takes
            // the following token as a key or the closing brace.
            VELMORA_TRY(field->read(*this));
        }
    }
    if (t->kind == Token::StartArray) {
        auto expectation = [&] {
            return "struct " + std::string(struct_name) + " with " + std::to_string(fields.size()) +
                   (fields.size() == 1 ? " element" : " elements");
        };
        // Values map to fields by position, and i counts the values read so far: 2 values for a
        // 4-field Artifact give "invalid length 2, expected struct Artifact with 4 elements".
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Token* p = VELMORA_TRY(peek());
            if (p->kind == Token::EndArray) {
                ++pos_;
                return fail(error_after(*p, "invalid length " + std::to_string(i) + ", expected " + expectation()));
            }
            VELMORA_TRY(fields[i].read(*this));
        }
        // After all values the next token has to be ']'; an extra value fails as trailing
        // characters, placed after that value's first token.
        const Token* end = VELMORA_TRY(next());
        if (end->kind != Token::EndArray)
            return fail(error_after(*end, "trailing characters"));
        return {};
    }
    // Anything but '{' or '[' is a type error naming the struct.
    return fail(invalid_type(*t, "struct " + std::string(struct_name)));
}

// Each element call has to consume at least one token, or the loop would peek the same token
// again. The closing bracket is consumed before returning, leaving the cursor after the whole
// array.
JsonResult<void> JsonReader::read_sequence(const std::function<JsonResult<void>(JsonReader&)>& element) {
    const Token* t = VELMORA_TRY(next());
    if (t->kind != Token::StartArray)
        return fail(invalid_type(*t, "a sequence"));
    while (true) {
        const Token* p = VELMORA_TRY(peek());
        if (p->kind == Token::EndArray) {
            ++pos_;
            return {};
        }
        VELMORA_TRY(element(*this));
    }
}

// With the channel names {"test", "stable"}, "stable" gives 1 and {"test": null} gives 0. "beta"
// fails with "unknown variant `beta`, expected `test` or `stable`".
JsonResult<std::size_t> JsonReader::read_unit_variant(std::string_view enum_name,
                                                      std::span<const std::string_view> variants) {
    auto find = [&](const Token& token) -> JsonResult<std::size_t> {
        std::string_view text(strings_.data() + token.text_start, token.text_length);
        auto it = std::find(variants.begin(), variants.end(), text);
        if (it == variants.end())
            return fail(error_after(token, "unknown variant `" + std::string(text) + "`, expected " +
                                               expected_variants(variants)));
        return static_cast<std::size_t>(it - variants.begin());
    };
    const Token* t = VELMORA_TRY(next());
    if (t->kind == Token::String)
        return find(*t);
    if (t->kind != Token::StartObject)
        return fail(invalid_type(*t, "enum " + std::string(enum_name)));
    // {"variant": null}
    const Token* key = VELMORA_TRY(next());
    // An empty object fails here, since its next token is the closing brace, not a key.
    if (key->kind != Token::Key)
        return fail(error_after(*key, "expected the name of a variant of enum " + std::string(enum_name)));
    std::size_t index = VELMORA_TRY(find(*key));
    const Token* value = VELMORA_TRY(next());
    if (value->kind != Token::Null)
        return fail(invalid_type(*value, "unit"));
    // A second key in the object fails here, because only one variant key is allowed.
    const Token* end = VELMORA_TRY(next());
    if (end->kind != Token::EndObject)
        return fail(error_after(*end, "expected `}` after the variant of enum " + std::string(enum_name)));
    return index;
}

// Unconsumed tokens mean the caller stopped before the end of the value, and the error sits after
// the next token. With no tokens left, a stored syntax error is reported through peek: for "{} x"
// the reader stopped at 'x', giving "trailing characters" at column 4.
JsonResult<void> JsonReader::finish() {
    if (pos_ < tokens_.size())
        return fail(error_after(tokens_[pos_], "trailing characters"));
    if (syntax_error_)
        return fail(peek().error());
    return {};
}

}  // namespace velmora::release

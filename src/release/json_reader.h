// Typed records from JSON text (RFC 8259), read strictly.
//
// JsonReader walks one JSON text value by value; the caller says what each
// value must be (an unsigned integer, a string, a semantic version, an RFC
// 3339 date-time, a record with named fields, a sequence, a unit enum) and
// gets either the value or the first problem met, with its line and column.
// Syntax is checked by RapidJSON's SAX reader (iterative, so nesting depth
// costs no stack; numbers kept as their raw text; UTF-8 validated). Decoded
// strings and keys are always valid UTF-8: an escaped surrogate without its
// partner is an error.
//
// The rules, the same for every record:
// - a record is a JSON object whose keys come in any order and are matched
//   exactly; a missing required key fails with "missing field `k`" (the first
//   missing key in table order), a key of the table given twice with
//   "duplicate field `k`"; any other key is skipped with its value, however
//   deep, and may repeat;
// - a record may also be a JSON array of all its values in table order:
//   fewer values fail with "invalid length n, expected struct T with k
//   elements", more with "trailing characters";
// - a value of the wrong JSON type fails with "invalid type: <what was
//   found>, expected <what was wanted>";
// - integers have no fraction, exponent or minus sign ("-0" included) and
//   must fit the target.
// Error positions: lines count from 1, columns count the bytes of the line
// consumed where reading stopped.
//
// Example, a record with one optional version:
//     JsonReader reader(text);
//     std::optional<Version> max_version;
//     const JsonField fields[] = {
//         {"max_version", false, [&](JsonReader& r) -> JsonResult<void> {
//              if (!VELMORA_TRY(r.skip_null()))
//                  max_version = VELMORA_TRY(r.read_version());
//              return {};
//          }},
//     };
//     VELMORA_TRY(reader.read_record("Seen", fields));
//     VELMORA_TRY(reader.finish());
//
// A reader is used by one thread at a time. It scans the whole text in its
// constructor and keeps a view of it for error positions, so the text must
// outlive the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "release/datetime.h"
#include "release/semver.h"

namespace velmora::release {

struct JsonError {
    std::string message;
    std::size_t line = 1;
    std::size_t column = 0;

    // message + " at line {} column {}"
    std::string text() const;
};

template <class T>
using JsonResult = Result<T, JsonError>;

class JsonReader;

// One key of a record. `read` reads the key's value (and stores it wherever
// the caller likes); it is called at most once per read_record, since a
// second occurrence of the key is an error.
struct JsonField {
    std::string_view name;
    bool required = true;  // false: a missing key is fine (an optional field)
    std::function<JsonResult<void>(JsonReader&)> read;
};

// One scanned token; internal to JsonReader.
struct JsonToken {
    enum Kind : std::uint8_t { Null, False, True, Number, String, Key, StartObject, EndObject, StartArray, EndArray };
    Kind kind;
    std::size_t text_start;   // into the reader's text buffer (String, Key, Number)
    std::size_t text_length;
    std::size_t end_offset;   // input offset just after the token
};

class JsonReader {
public:
    // Scans the whole text. A syntax error is reported only when reading
    // reaches it, so a type error before it is reported first.
    explicit JsonReader(std::string_view text);

    // Unsigned integers within the range of the type ("u64", "u32").
    JsonResult<std::uint64_t> read_u64();
    JsonResult<std::uint32_t> read_u32();
    JsonResult<bool> read_bool();
    // A string, escapes decoded.
    JsonResult<std::string> read_string();
    // A string holding a semantic version / an RFC 3339 date-time.
    JsonResult<Version> read_version();
    JsonResult<DateTime> read_datetime();

    // Consumes the next value if it is null and gives true; otherwise gives
    // false and consumes nothing (for optional values).
    JsonResult<bool> skip_null();

    // Skips one value of any type, however deeply nested.
    JsonResult<void> skip_value();

    // A record named `struct_name` (used in messages: "struct Artifact",
    // "struct Artifact with 4 elements"), object or array form.
    JsonResult<void> read_record(std::string_view struct_name, std::span<const JsonField> fields);

    // A JSON array of any length; `element` reads each element in turn.
    JsonResult<void> read_sequence(const std::function<JsonResult<void>(JsonReader&)>& element);

    // An enum of unit variants named `enum_name`: the variant's text as a
    // string, or an object with that text as its only key and null as its
    // value. Gives the index into `variants`; any other text fails with
    // "unknown variant `x`, expected `a` or `b`".
    JsonResult<std::size_t> read_unit_variant(std::string_view enum_name,
                                              std::span<const std::string_view> variants);

    // Checks that only JSON whitespace follows the value read last.
    JsonResult<void> finish();

    // An error with the caller's message at the position where reading
    // stopped (after the last value read).
    JsonError error_here(std::string message) const;

private:
    using Token = JsonToken;

    JsonResult<const Token*> peek();
    JsonResult<const Token*> next();
    JsonError error_after(const Token& token, std::string message) const;
    JsonError invalid_type(const Token& token, std::string_view expected) const;
    JsonResult<std::uint64_t> read_unsigned(std::uint64_t max, std::string_view name);

    std::string_view text_;
    std::vector<Token> tokens_;
    std::string strings_;  // the decoded texts of strings, keys and numbers, back to back
    std::size_t pos_ = 0;
    bool syntax_error_ = false;
    std::size_t syntax_error_offset_ = 0;
    std::string syntax_error_message_;
};

}  // namespace velmora::release

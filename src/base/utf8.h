// UTF-8 encoding of single code points, shared by the code that turns other
// encodings (UTF-16 from the system, damaged UTF-8 from the network) into the
// program's UTF-8 texts.
#pragma once

#include <string>

namespace velmora {

// Appends the UTF-8 form of a code point (U+0000 to U+10FFFF; the caller
// replaces surrogates and larger values with U+FFFD first).
void append_utf8(std::string& out, char32_t code_point);

}  // namespace velmora

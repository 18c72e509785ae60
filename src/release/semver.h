// Semantic versions (Semantic Versioning 2.0.0): parsing, canonical text and
// ordering.
//
// Ordering is semantic-version precedence with build metadata compared last,
// so two versions that differ only in build metadata are ordered and are not
// equal. Values are plain data; every function is pure and may run on any
// thread.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velmora::release {

struct Version {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre;    // pre-release identifiers without the leading "-", empty if none
    std::string build;  // build metadata without the leading "+", empty if none

    // Precedence; pre-release and build identifiers are compared field by
    // field (numeric identifiers numerically, below alphanumeric ones).
    friend std::strong_ordering operator<=>(const Version& a, const Version& b);
    friend bool operator==(const Version& a, const Version& b);
};

// Strict parse of "MAJOR.MINOR.PATCH[-PRE][+BUILD]": no leading zeros in the
// three numbers or in numeric pre-release identifiers, no empty identifiers,
// identifiers of [0-9A-Za-z-] only, no surrounding blanks, numbers within
// 64 bits. The error is a message naming the problem.
Result<Version, std::string> parse_version(std::string_view text);

// Canonical text, with "-PRE" and "+BUILD" where present.
std::string to_string(const Version& version);

}  // namespace velmora::release

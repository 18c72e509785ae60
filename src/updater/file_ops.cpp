// Portable helpers of file_ops.h.
#include "updater/file_ops.h"

#include <utility>

#include "base/utf8.h"

namespace velmora::updater::detail {

// The owner part of OutFile is the same on every system; opening, writing,
// flushing and closing are in file_ops_posix.cpp and file_ops_win.cpp.
OutFile OutFile::from_handle(std::intptr_t handle, std::filesystem::path path) {
    return OutFile(handle, std::move(path));
}

OutFile::OutFile(OutFile&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

OutFile& OutFile::operator=(OutFile&& other) noexcept {
    if (this != &other) {
        close();
        handle_ = std::exchange(other.handle_, -1);
        path_ = std::move(other.path_);
    }
    return *this;
}

OutFile::~OutFile() { close(); }

std::string utf8_lossy(std::string_view raw) {
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        auto b0 = static_cast<unsigned char>(raw[i]);
        if (b0 < 0x80) {
            out += static_cast<char>(b0);
            ++i;
            continue;
        }
        // Length and the bounds of the second byte by the lead byte (Unicode,
        // table 3-7), so overlong forms, surrogates and values past U+10FFFF
        // are refused.
        std::size_t len = 0;
        unsigned char lo = 0x80, hi = 0xBF;
        char32_t cp = 0;
        if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
            cp = b0 & 0x1F;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            cp = b0 & 0x0F;
            if (b0 == 0xE0)
                lo = 0xA0;
            if (b0 == 0xED)
                hi = 0x9F;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            cp = b0 & 0x07;
            if (b0 == 0xF0)
                lo = 0x90;
            if (b0 == 0xF4)
                hi = 0x8F;
        }
        std::size_t taken = 1;
        bool ok = len != 0;
        while (ok && taken < len) {
            if (i + taken >= raw.size()) {
                ok = false;
                break;
            }
            auto b = static_cast<unsigned char>(raw[i + taken]);
            unsigned char min = taken == 1 ? lo : 0x80;
            unsigned char max = taken == 1 ? hi : 0xBF;
            if (b < min || b > max) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (b & 0x3F);
            ++taken;
        }
        ::velmora::append_utf8(out, ok ? cp : U'\uFFFD');
        i += taken;
    }
    return out;
}

}  // namespace velmora::updater::detail

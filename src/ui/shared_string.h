// SharedString: an immutable UTF-8 string that is cheap to copy.
//
// Element trees are rebuilt on every render, so texts, ids, font families and
// asset paths must not be copied byte by byte each frame. A SharedString either
// lends a string with static storage (a literal or a constant table entry:
// nothing is allocated or copied) or shares one heap copy of an owned string by
// reference counting. The bytes never change once made. Copies may be sent
// between threads (the count is atomic); the bytes are read-only.
#pragma once

#include <algorithm>
#include <compare>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

namespace velmora::ui {

class SharedString {
public:
    SharedString() = default;
    // A string literal (or another constant character array that lives for
    // the whole run, terminated at its end): lent, never copied. Never pass a
    // character buffer that may change or go away.
    template <std::size_t N>
    SharedString(const char (&literal)[N])
        : view_(literal, static_cast<std::size_t>(std::find(literal, literal + N, '\0') - literal)) {}
    // A writable buffer may change or go away: copy it explicitly (copy()).
    template <std::size_t N>
    SharedString(char (&buffer)[N]) = delete;
    // A C string that is not known to live long: copied.
    template <class T, std::enable_if_t<std::is_same_v<T, const char*> || std::is_same_v<T, char*>, int> = 0>
    SharedString(T c_string) : SharedString(std::string(c_string)) {}
    // An owned string: moved into one shared heap copy.
    SharedString(std::string owned)
        : owned_(std::make_shared<const std::string>(std::move(owned))), view_(*owned_) {}

    // Bytes with static storage duration (constant tables), lent as they are.
    static SharedString from_static(std::string_view bytes) {
        SharedString s;
        s.view_ = bytes;
        return s;
    }
    // A copy of any bytes.
    static SharedString copy(std::string_view bytes) { return SharedString(std::string(bytes)); }

    std::string_view view() const { return view_; }
    operator std::string_view() const { return view_; }
    const char* data() const { return view_.data(); }
    std::size_t size() const { return view_.size(); }
    bool empty() const { return view_.empty(); }

    friend bool operator==(const SharedString& a, const SharedString& b) { return a.view_ == b.view_; }
    friend bool operator==(const SharedString& a, std::string_view b) { return a.view_ == b; }
    // Without this, `s == "literal"` is ambiguous between the two above.
    friend bool operator==(const SharedString& a, const char* b) { return a.view_ == std::string_view(b); }
    friend auto operator<=>(const SharedString& a, const SharedString& b) { return a.view_ <=> b.view_; }

private:
    std::shared_ptr<const std::string> owned_;
    std::string_view view_;
};

}  // namespace velmora::ui

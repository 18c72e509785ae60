// Move-only owners of Win32 handles and COM objects: each closes what it
// holds when it goes out of scope, so every path releases what it took.
//
//   UniqueHkey       registry key (predefined roots are never closed)
//   UniqueFile       file handle, invalid value INVALID_HANDLE_VALUE
//   UniqueHandle     other kernel handles, invalid value NULL
//   ComPtr<T>        COM interface pointer (Release)
//   CoTaskMemPtr<T>  memory from CoTaskMemAlloc (CoTaskMemFree)
#pragma once

#include <windows.h>
#include <objbase.h>

#include <utility>

namespace velmora {

template <class Traits>
class UniqueResource {
public:
    using pointer = typename Traits::pointer;

    UniqueResource() = default;
    explicit UniqueResource(pointer value) : value_(value) {}
    UniqueResource(const UniqueResource&) = delete;
    UniqueResource& operator=(const UniqueResource&) = delete;
    UniqueResource(UniqueResource&& other) noexcept : value_(other.release()) {}
    UniqueResource& operator=(UniqueResource&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueResource() { reset(); }

    pointer get() const { return value_; }
    bool is_valid() const { return value_ != Traits::invalid(); }

    // Closes what is held and hands out the address for an out-parameter.
    pointer* put() {
        reset();
        return &value_;
    }

    pointer release() { return std::exchange(value_, Traits::invalid()); }

    void reset(pointer value = Traits::invalid()) {
        pointer old = std::exchange(value_, value);
        if (old != Traits::invalid())
            Traits::close(old);
    }

private:
    pointer value_ = Traits::invalid();
};

struct HkeyTraits {
    using pointer = HKEY;
    static HKEY invalid() { return nullptr; }
    static void close(HKEY key) {
        // The predefined roots (HKEY_CURRENT_USER and the rest) are not ours to close.
        // They are sign-extended 32-bit values (0xFFFFFFFF80000001 for
        // HKEY_CURRENT_USER on 64-bit Windows).
        auto value = reinterpret_cast<LONG_PTR>(key);
        if (value >= static_cast<LONG_PTR>(static_cast<LONG>(0x80000000u)) &&
            value <= static_cast<LONG_PTR>(static_cast<LONG>(0x800000FFu)))
            return;
        RegCloseKey(key);
    }
};

struct FileHandleTraits {
    using pointer = HANDLE;
    static HANDLE invalid() { return INVALID_HANDLE_VALUE; }
    static void close(HANDLE h) { CloseHandle(h); }
};

struct KernelHandleTraits {
    using pointer = HANDLE;
    static HANDLE invalid() { return nullptr; }
    static void close(HANDLE h) { CloseHandle(h); }
};

using UniqueHkey = UniqueResource<HkeyTraits>;
using UniqueFile = UniqueResource<FileHandleTraits>;
using UniqueHandle = UniqueResource<KernelHandleTraits>;

template <class T>
class ComPtr {
public:
    ComPtr() = default;
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComPtr& operator=(ComPtr&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ~ComPtr() { reset(); }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const = delete;
    bool is_valid() const { return p_ != nullptr; }
    T** put() {
        reset();
        return &p_;
    }
    void** put_void() { return reinterpret_cast<void**>(put()); }
    void reset() {
        if (p_)
            std::exchange(p_, nullptr)->Release();
    }

    template <class U>
    HRESULT query(ComPtr<U>& out) const {
        return p_->QueryInterface(__uuidof(U), out.put_void());
    }

private:
    T* p_ = nullptr;
};

template <class T>
class CoTaskMemPtr {
public:
    CoTaskMemPtr() = default;
    CoTaskMemPtr(const CoTaskMemPtr&) = delete;
    CoTaskMemPtr& operator=(const CoTaskMemPtr&) = delete;
    ~CoTaskMemPtr() { CoTaskMemFree(p_); }
    T* get() const { return p_; }
    T** put() {
        CoTaskMemFree(std::exchange(p_, nullptr));
        return &p_;
    }

private:
    T* p_ = nullptr;
};

}  // namespace velmora

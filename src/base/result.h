// The one result type of the project: a value or an error, never both.
//
// Every function that can fail returns Result<T, E> where E is the error type
// of its library. Errors are propagated explicitly or with VELMORA_TRY. There
// is no implicit conversion to bool: ask has_value().
#pragma once

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace velmora {

// Wraps an error so that it can be returned where a Result is expected.
template <class E>
struct Failure {
    E error;
};

template <class E>
Failure<std::decay_t<E>> fail(E&& error) {
    return Failure<std::decay_t<E>>{std::forward<E>(error)};
}

template <class T, class E>
class [[nodiscard]] Result {
public:
    using value_type = T;
    using error_type = E;

    Result(const T& value) : v_(std::in_place_index<0>, value) {}
    Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
    template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                !std::is_same_v<std::decay_t<U>, Result> &&
                                                !std::is_same_v<std::decay_t<U>, T>>>
    Result(U&& value) : v_(std::in_place_index<0>, std::forward<U>(value)) {}
    template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
    Result(Failure<F>&& failure) : v_(std::in_place_index<1>, std::move(failure.error)) {}

    bool has_value() const { return v_.index() == 0; }

    T& value() & { return std::get<0>(v_); }
    const T& value() const& { return std::get<0>(v_); }
    T&& value() && { return std::get<0>(std::move(v_)); }

    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

private:
    std::variant<T, E> v_;
};

template <class E>
class [[nodiscard]] Result<void, E> {
public:
    using value_type = void;
    using error_type = E;

    Result() = default;
    template <class F, class = std::enable_if_t<std::is_constructible_v<E, F&&>>>
    Result(Failure<F>&& failure) : error_(std::move(failure.error)) {}

    bool has_value() const { return !error_.has_value(); }
    void value() const {}

    E& error() & { return *error_; }
    const E& error() const& { return *error_; }
    E&& error() && { return std::move(*error_); }

private:
    std::optional<E> error_;
};

namespace detail {
template <class R>
decltype(auto) take_value(R&& r) {
    if constexpr (std::is_void_v<typename std::decay_t<R>::value_type>) {
        return;
    } else {
        return std::move(r).value();
    }
}
}  // namespace detail

}  // namespace velmora

// Evaluates a Result; on error returns the error from the enclosing function
// (converted to its error type), otherwise yields the value.
#define VELMORA_TRY(expr)                                                    \
    ({                                                                       \
        auto&& velmora_try_result_ = (expr);                                 \
        if (!velmora_try_result_.has_value())                                \
            return ::velmora::fail(std::move(velmora_try_result_).error());  \
        ::velmora::detail::take_value(std::move(velmora_try_result_));       \
    })

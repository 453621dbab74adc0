#pragma once
#include <cstdlib>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace tolva {

// Why something failed, as a sentence a person can read (already translated when it is shown).
struct Error {
  std::string message;
  bool operator==(const Error&) const = default;
};

// A value, or the error that says why there is none. The error type may be one that carries more than a
// sentence (a kind that tests and callers look at), as long as it can say itself.
template <class T, class E = Error>
class Result {
  static_assert(!std::is_same_v<std::decay_t<T>, std::decay_t<E>>, "a value and an error of one type cannot be told apart");

 public:
  Result(T value) : held_(std::in_place_index<0>, std::move(value)) {}
  Result(E error) : held_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return held_.index() == 0; }
  // Not for a boolean value, where it would read as the value.
  explicit operator bool() const
    requires(!std::is_same_v<T, bool>)
  {
    return ok();
  }

  // Only on success.
  T& value() & {
    expect(ok());
    return *std::get_if<0>(&held_);
  }
  const T& value() const& {
    expect(ok());
    return *std::get_if<0>(&held_);
  }
  T&& value() && {
    expect(ok());
    return std::move(*std::get_if<0>(&held_));
  }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T value_or(T fallback) const& { return ok() ? value() : std::move(fallback); }

  // Only on failure.
  const E& error() const {
    expect(!ok());
    return *std::get_if<1>(&held_);
  }

 private:
  // Asking for the side that is not there is a bug in the caller.
  static void expect(bool held) {
    if (!held) std::abort();
  }

  std::variant<T, E> held_;
};

// Success with nothing to hand back, or the error.
template <class E>
class Result<void, E> {
 public:
  Result() = default;
  Result(E error) : error_(std::move(error)) {}

  bool ok() const { return !error_; }
  explicit operator bool() const { return ok(); }

  // Only on failure.
  const E& error() const {
    if (ok()) std::abort();  // a bug in the caller
    return *error_;
  }

 private:
  std::optional<E> error_;
};

}  // namespace tolva

/*
 * Status holds just an optional error and Result holds either a value or an error; callers build
 * them through success() or failure() and test ok() before reading.
 */
#pragma once
// Success or an error text, passed across the core/shell seam instead of exceptions.
#include <optional>
#include <string>
#include <utility>
#include <variant>

namespace lumra {

class [[nodiscard]] Status {
public:
    static Status success() { return Status{}; }
    static Status failure(std::string error) { return Status{std::move(error)}; }

    bool ok() const { return !m_error.has_value(); }
    explicit operator bool() const { return ok(); }
    // Only meaningful when !ok().
    const std::string& error() const { return *m_error; }

private:
    Status() = default;
    explicit Status(std::string error) : m_error(std::move(error)) {}
    // Presence decides, not the text: failure("") is still a failure.
    std::optional<std::string> m_error;
};

template <class T> class [[nodiscard]] Result {
public:
    static Result success(T value) { return Result{std::in_place_index<0>, std::move(value)}; }
    static Result failure(std::string error) {
        return Result{std::in_place_index<1>, std::move(error)};
    }

    bool ok() const { return m_value.index() == 0; }
    explicit operator bool() const { return ok(); }
    // Throws std::bad_variant_access on a failure, as error() below does on a success.
    const T& value() const { return std::get<0>(m_value); }
    T& value() { return std::get<0>(m_value); }
    const std::string& error() const { return std::get<1>(m_value); }

private:
    template <std::size_t I, class V>
    Result(std::in_place_index_t<I> tag, V&& v) : m_value(tag, std::forward<V>(v)) {}
    // Told apart by index, 0 for the value and 1 for the error, so Result<std::string> stays
    // unambiguous.
    std::variant<T, std::string> m_value;
};

} // namespace lumra

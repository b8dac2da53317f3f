#include "core/json_limits.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <nlohmann/json.hpp>

#include "core/utf8.hpp"

namespace lumra::json_limits {
namespace {

using json = nlohmann::json;

// Deeper documents are refused: nothing the page reads comes near it, and whatever reads the
// reply after us (the page's parser too) recurses once per level.
constexpr std::size_t max_depth = 128;

// Checks that the body is one JSON value within the limits without building it: the page
// parses the reply itself, so a tree here was only ever built to be printed again.
class Checker final : public nlohmann::json_sax<json> {
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t value, const string_t&) override {
        // Beyond a double's range the page would read a number that is not the one sent.
        return std::isfinite(value);
    }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override { return ++m_depth <= max_depth; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return leave(); }
    bool start_array(std::size_t) override { return ++m_depth <= max_depth; }
    bool end_array() override { return leave(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

private:
    bool leave() {
        --m_depth;
        return true;
    }
    std::size_t m_depth = 0;
};

bool json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

} // namespace

std::optional<std::string> checked_body(std::string body) {
    if (!utf8::valid(body) || body.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    Checker limits;
    try {
        if (!json::sax_parse(body, &limits, json::input_format_t::json, true)) {
            return std::nullopt;
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    // The value's own text goes to the page as it came; only the white space around it goes.
    const auto first = std::find_if_not(body.begin(), body.end(), json_space);
    const auto last = std::find_if_not(body.rbegin(), body.rend(), json_space).base();
    body.erase(last, body.end());
    body.erase(body.begin(), first);
    return body;
}

} // namespace lumra::json_limits

#include "core/store.hpp"

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>

#include "core/durable_file.hpp"
#include "core/utf8.hpp"

namespace lumra {
namespace {

using json = nlohmann::json;

// Accepts exactly one object whose members are all strings; anything else aborts the parse.
// Nested containers are refused at their first bracket, so depth never exceeds one.
class ObjectOfStrings : public nlohmann::json_sax<json> {
public:
    explicit ObjectOfStrings(Store::Map& out) : m_out(out) {}

    bool null() override { return false; }
    bool boolean(bool) override { return false; }
    bool number_integer(number_integer_t) override { return false; }
    bool number_unsigned(number_unsigned_t) override { return false; }
    bool number_float(number_float_t, const string_t&) override { return false; }
    bool binary(binary_t&) override { return false; }
    bool start_array(std::size_t) override { return false; }
    bool end_array() override { return false; }

    bool string(string_t& value) override {
        if (!m_in_object || !m_has_key) {
            return false;
        }
        m_out.insert_or_assign(std::move(m_key), std::move(value));
        m_has_key = false;
        return true;
    }
    bool start_object(std::size_t) override {
        if (m_in_object || m_done) {
            return false;
        }
        m_in_object = true;
        return true;
    }
    bool key(string_t& value) override {
        m_key = std::move(value);
        m_has_key = true;
        return true;
    }
    bool end_object() override {
        m_in_object = false;
        m_done = true;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        return false;
    }

    bool complete() const { return m_done; }

private:
    Store::Map& m_out;
    std::string m_key;
    bool m_has_key = false;
    bool m_in_object = false;
    bool m_done = false;
};

// JSON string with the escapes the standard requires and everything else as UTF-8. Bytes
// that are not UTF-8 become U+FFFD: the file must stay readable, or a restart would lose
// every entry instead of one bad byte.
void append_json_string(std::string& out, const std::string& text) {
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

// A folder that cannot be made shows later, as the rewrite's failure.
void ensure_folder(const std::filesystem::path& file) {
    const auto folder = file.parent_path();
    if (!folder.empty()) {
        (void)durable_file::make_private_folder(folder);
    }
}

std::optional<std::string> read_whole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    try {
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (in.bad()) {
            return std::nullopt;
        }
        return text;
    } catch (const std::exception&) {
        // A file too large for memory (or a folder in its place) reads as unreadable.
        return std::nullopt;
    }
}

} // namespace

Store::Store(std::filesystem::path file, Map map, Report report)
    : m_file(std::move(file)), m_map(std::move(map)), m_report(std::move(report)) {}

Store::Store(Store&& other) noexcept {
    std::lock_guard lock(other.m_mutex);
    m_file = std::move(other.m_file);
    m_map = std::move(other.m_map);
    m_report = std::move(other.m_report);
    m_failing = std::move(other.m_failing);
}

void Store::report_to_stderr(std::string_view line) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
    std::fflush(stderr);
}

std::optional<Store::Map> Store::parse(std::string_view text) {
    if (!utf8::valid(text)) {
        return std::nullopt;
    }
    // The JSON reader would skip a byte-order mark; the file format has none.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return std::nullopt;
    }
    Map map;
    ObjectOfStrings handler(map);
    bool ok = false;
    try {
        ok = json::sax_parse(text, &handler, json::input_format_t::json, true);
    } catch (const std::exception&) {
        ok = false;
    }
    if (!ok || !handler.complete()) {
        return std::nullopt;
    }
    return map;
}

std::string Store::serialize(const Map& map) {
    if (map.empty()) {
        return "{}";
    }
    std::string out = "{";
    bool first = true;
    for (const auto& [key, value] : map) {
        out += first ? "\n  " : ",\n  ";
        first = false;
        append_json_string(out, key);
        out += ": ";
        append_json_string(out, value);
    }
    out += "\n}";
    return out;
}

Store Store::load(std::filesystem::path file, Report report) {
    ensure_folder(file);
    durable_file::remove_stale_temporaries(file);
    Map map;
    std::error_code ec;
    if (std::filesystem::exists(file, ec)) {
        if (auto text = read_whole(file)) {
            if (auto parsed = parse(*text)) {
                map = std::move(*parsed);
            }
        }
    }
    return Store(std::move(file), std::move(map), std::move(report));
}

void Store::set(std::string key, std::string value) {
    std::lock_guard lock(m_mutex);
    m_map.insert_or_assign(std::move(key), std::move(value));
    rewrite_locked();
}

void Store::remove(std::string_view key) {
    std::lock_guard lock(m_mutex);
    if (auto it = m_map.find(std::string(key)); it != m_map.end()) {
        m_map.erase(it);
    }
    rewrite_locked();
}

std::optional<std::string> Store::get(std::string_view key) const {
    std::lock_guard lock(m_mutex);
    if (auto it = m_map.find(std::string(key)); it != m_map.end()) {
        return it->second;
    }
    return std::nullopt;
}

void Store::rewrite_locked() {
    ensure_folder(m_file);
    std::string failing;
    try {
        if (Status written = durable_file::replace(m_file, serialize(m_map)); !written)
            failing = written.error();
    } catch (const std::exception& e) {
        failing = e.what();
    }
    // Memory keeps the change either way and the next rewrite carries it to the file; the
    // listener hears once when saving stops working, not at every change after that.
    if (failing == m_failing)
        return;
    if (m_report) {
        m_report(failing.empty()
                     ? "lumra: the settings are saved to " + m_file.string() + " again"
                     : "lumra: cannot save the settings to " + m_file.string() + " (" + failing +
                           "); they are kept in memory and saved with the next change");
    }
    m_failing = std::move(failing);
}

} // namespace lumra

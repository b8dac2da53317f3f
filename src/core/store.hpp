#pragma once
// The host's persistent key-value map for the page, mirrored in one JSON file.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumra {

class Store {
public:
    using Map = std::unordered_map<std::string, std::string>;

    // Reads the file once. A missing, unreadable or malformed file gives an empty store and
    // is left untouched. Creates the file's folder if it is missing (failure ignored) and
    // removes temporaries an interrupted rewrite left beside the file.
    static Store load(std::filesystem::path file);

    Store(Store&& other) noexcept;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Each change rewrites the whole file (atomically); a failed write is silent.
    void set(std::string key, std::string value);
    void remove(std::string_view key);
    std::optional<std::string> get(std::string_view key) const;

    const std::filesystem::path& file() const { return m_file; }

    // The exact file text for a map.
    static std::string serialize(const Map& map);
    // A JSON object of string values with only white space around it, or nothing.
    static std::optional<Map> parse(std::string_view text);

private:
    Store(std::filesystem::path file, Map map);
    void rewrite_locked() const;

    mutable std::mutex m_mutex;
    std::filesystem::path m_file;
    Map m_map;
};

} // namespace lumra

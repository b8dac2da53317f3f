#pragma once
// The host's persistent key-value map for the page, mirrored in one JSON file.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumra {

class Store {
public:
    using Map = std::unordered_map<std::string, std::string>;

    // Where the store says that it cannot save (one line, without its end).
    using Report = std::function<void(std::string_view line)>;
    // A line on the standard error stream.
    static void report_to_stderr(std::string_view line);

    // Reads the file once. A missing, unreadable or malformed file gives an empty store and
    // is left untouched. Creates the file's folder if it is missing (failure ignored) and
    // removes temporaries an interrupted rewrite left beside the file.
    static Store load(std::filesystem::path file, Report report = report_to_stderr);

    Store(Store&& other) noexcept;
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // Each change rewrites the whole file (atomically). When a rewrite fails, memory keeps the
    // change, the next change tries again, and `report` hears of it once: when saving starts
    // failing or fails for another reason, and when it works again.
    void set(std::string key, std::string value);
    void remove(std::string_view key);
    std::optional<std::string> get(std::string_view key) const;

    const std::filesystem::path& file() const { return m_file; }

    // The exact file text for a map.
    static std::string serialize(const Map& map);
    // A JSON object of string values with only white space around it, or nothing.
    static std::optional<Map> parse(std::string_view text);

private:
    Store(std::filesystem::path file, Map map, Report report);
    void rewrite_locked();

    mutable std::mutex m_mutex;
    std::filesystem::path m_file;
    Map m_map;
    Report m_report;
    std::string m_failing; // why the last rewrite failed; empty while rewrites succeed
};

} // namespace lumra

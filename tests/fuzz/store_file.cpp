// The store file as the loader reads it: any bytes may be on disk after a crash, a full disk or
// a hand edit. Besides the sanitizers' checks, a file the loader accepts must mean the same
// map as a general JSON reader makes of it, and the map must survive being written back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string_view>

#include "core/store.hpp"
#include "core/utf8.hpp"

namespace {

using lumra::Store;
using json = nlohmann::json;

// What the file should mean: one object of strings, UTF-8 without a byte-order mark.
std::optional<Store::Map> reference(std::string_view text) {
    if (!lumra::utf8::valid(text) || text.starts_with("\xEF\xBB\xBF") || !json::accept(text)) {
        return std::nullopt;
    }
    const json value = json::parse(text);
    if (!value.is_object()) {
        return std::nullopt;
    }
    Store::Map map;
    for (const auto& [key, member] : value.items()) {
        if (!member.is_string()) {
            return std::nullopt;
        }
        map.emplace(key, member.get<std::string>());
    }
    return map;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto parsed = Store::parse(text);
    // The general reader builds a tree; keep its nesting within what its recursion handles.
    if (size <= 4096 && parsed != reference(text)) {
        std::abort();
    }
    if (parsed) {
        const std::string written = Store::serialize(*parsed);
        if (Store::parse(written) != parsed) {
            std::abort();
        }
    }
    return 0;
}

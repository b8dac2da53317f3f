/*
 * Merges script and style hashes into a Content-Security-Policy text. compose parses the policy
 * into directives, extends script-src and style-src, and writes the list back in its original
 * order with blanks normalized. With no hashes of a kind, that directive is left as it was.
 */
#include "core/csp.hpp"

#include <algorithm>
#include <vector>

namespace lumra::csp {
namespace {

struct Directive {
    std::string name;
    std::vector<std::string> sources;
};

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::vector<std::string> split_blanks(std::string_view text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_blank(text[i])) {
            ++i;
        }
        const std::size_t start = i;
        while (i < text.size() && !is_blank(text[i])) {
            ++i;
        }
        if (i > start) {
            words.emplace_back(text.substr(start, i - start));
        }
    }
    return words;
}

// Empty pieces are skipped, so a trailing ";" or ";;" adds nothing. A directive may have a name
// and no sources.
std::vector<Directive> parse(std::string_view policy) {
    std::vector<Directive> directives;
    while (!policy.empty()) {
        const std::size_t end = policy.find(';');
        const std::string_view part = policy.substr(0, end);
        policy = end == std::string_view::npos ? std::string_view{} : policy.substr(end + 1);
        auto words = split_blanks(part);
        if (words.empty()) {
            continue;
        }
        Directive d{std::move(words.front()), {}};
        d.sources.assign(std::make_move_iterator(words.begin() + 1),
                         std::make_move_iterator(words.end()));
        directives.push_back(std::move(d));
    }
    return directives;
}

void add_sources(std::vector<Directive>& directives, std::string_view name,
                 const std::vector<std::string>& extra) {
    if (extra.empty()) {
        return;
    }
    auto it = std::find_if(directives.begin(), directives.end(),
                           [&](const Directive& d) { return d.name == name; });
    if (it == directives.end()) {
        // A policy without the directive gets one, or the hashes would have nowhere to go.
        directives.push_back(Directive{std::string(name), {}});
        // push_back may have moved the elements, so the old iterator cannot be used.
        it = directives.end() - 1;
    }
    // A directive created here takes over from default-src for its kind, and hashes alone would
    // then block the page's own files.
    if (std::find(it->sources.begin(), it->sources.end(), "'self'") == it->sources.end()) {
        it->sources.emplace_back("'self'");
    }
    it->sources.insert(it->sources.end(), extra.begin(), extra.end());
}

} // namespace

// Given "default-src 'self'" and one script hash 'sha256-x', the result is "default-src 'self';
// script-src 'self' 'sha256-x'". Hash sources are written unchanged, so they must already carry
// their quotes.
std::string compose(std::string_view policy, std::span<const assets::CspHash> hashes) {
    auto directives = parse(policy);
    std::vector<std::string> script;
    std::vector<std::string> style;
    for (const auto& h : hashes) {
        (h.kind == assets::CspHash::Kind::script ? script : style).emplace_back(h.source);
    }
    add_sources(directives, "script-src", script);
    add_sources(directives, "style-src", style);

    std::string out;
    for (const auto& d : directives) {
        if (!out.empty()) {
            out += "; ";
        }
        out += d.name;
        for (const auto& s : d.sources) {
            out += ' ';
            out += s;
        }
    }
    return out;
}

} // namespace lumra::csp

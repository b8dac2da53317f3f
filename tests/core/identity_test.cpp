#include "core/identity.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <regex>
#include <string>

#include "core/assets.hpp"
#include "support.hpp"

namespace lumra {
namespace {

using identity::WindowDefinition;

// The two windows differ in every setting that makes the mini player a small strip on top;
// a slip in config/identity.cpp.in shows up here rather than on screen. Their shadow is
// judged on screen instead (tests/e2e/shadow.test.mjs).
TEST(WindowDefinitions, MainIsAFramelessCentredResizableWindow) {
    const WindowDefinition& w = identity::main_window;
    EXPECT_EQ(w.label, "main");
    EXPECT_EQ(w.url, std::string(identity::page_origin) + "/index.html");
    EXPECT_EQ(w.title, "Lumra FM \xE2\x80\x94 Velasondra - Memorial Radio Station");
    EXPECT_EQ(std::pair(w.width, w.height), std::pair(1280, 800));
    EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(800, 600));
    EXPECT_TRUE(w.resizable && w.centered && w.visible && w.focus);
    EXPECT_FALSE(w.decorations || w.transparent || w.always_on_top || w.skip_taskbar);
}

TEST(WindowDefinitions, MiniIsASmallTransparentStripOnTop) {
    const WindowDefinition& w = identity::mini_window;
    EXPECT_EQ(w.label, "mini");
    EXPECT_EQ(w.url, std::string(identity::page_origin) + "/index.html#/mini");
    EXPECT_EQ(w.title, "Lumra FM \xE2\x80\x94 Mini Player");
    EXPECT_EQ(std::pair(w.width, w.height), std::pair(340, 120));
    EXPECT_EQ(std::pair(w.min_width, w.min_height), std::pair(0, 0));
    EXPECT_TRUE(w.transparent && w.always_on_top && w.skip_taskbar && w.visible && w.focus);
    EXPECT_FALSE(w.decorations || w.resizable || w.centered);
}

// A label names a window only as its definition spells it; the code goes by the kind after.
TEST(WindowDefinitions, ALabelIsLookedUpToItsWindowExactly) {
    using identity::WindowKind;
    EXPECT_EQ(identity::main_window.kind, WindowKind::main);
    EXPECT_EQ(identity::mini_window.kind, WindowKind::mini);
    const struct {
        std::string_view label;
        std::optional<WindowKind> kind;
    } cases[] = {
        {"main", WindowKind::main}, {"mini", WindowKind::mini}, {"Main", std::nullopt},
        {"main ", std::nullopt},    {"", std::nullopt},         {"settings", std::nullopt},
        {"min", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(identity::window_kind(c.label), c.kind) << "`" << c.label << "`";
}

// The names the program gives itself against the files a desktop reads about it (the
// packaging's desktop entry and AppStream metadata), which are written apart from the code.
TEST(Identity, NamesAgreeWithTheDesktopEntryAndTheMetadata) {
    const std::filesystem::path packaging = LUMRA_PACKAGING_DIR;
    const std::string id(identity::identifier);
    const std::string entry = test::read_file(packaging / (id + ".desktop"));
    const auto key = [&](const std::string& name) {
        std::smatch m;
        const std::regex line("(^|\n)" + name + "=([^\n]*)");
        return std::regex_search(entry, m, line) ? m[2].str() : std::string("(no " + name + ")");
    };
    EXPECT_EQ(key("Name"), identity::product_name);
    EXPECT_EQ(key("Comment"), identity::package_description);
    EXPECT_EQ(key("Icon"), identity::identifier);

    const std::string metainfo = test::read_file(packaging / (id + ".metainfo.xml"));
    EXPECT_NE(metainfo.find("<id>" + id + "</id>"), std::string::npos);
    EXPECT_NE(metainfo.find("<name>" + std::string(identity::product_name) + "</name>"),
              std::string::npos);
}

TEST(Identity, TextsOfTheTrayAndTheOrigins) {
    EXPECT_EQ(identity::package_name, "lumrafm-fm-desktop");
    EXPECT_EQ(identity::tray_tooltip,
              "Corvelana FM \xE2\x80\x94 Velasondra - Memorial Radio Station");
    EXPECT_EQ(identity::page_origin, std::string(identity::page_scheme) + "://localhost");
    EXPECT_EQ(identity::ipc_origin, std::string(identity::ipc_scheme) + "://localhost");
    EXPECT_NE(identity::page_scheme, identity::ipc_scheme);
    // The version is the build's own (project(... VERSION)), never a second copy.
    EXPECT_EQ(identity::version, LUMRA_PROJECT_VERSION);
}

// Both windows open a document the embedded page has.
TEST(WindowDefinitions, OpenADocumentOfTheEmbeddedPage) {
    for (const auto* w : {&identity::main_window, &identity::mini_window}) {
        const std::string url(w->url);
        ASSERT_TRUE(url.starts_with(std::string(identity::page_origin) + "/")) << url;
        std::string path = url.substr(identity::page_origin.size());
        path = path.substr(0, path.find('#'));
        EXPECT_TRUE(assets::lookup(assets::embedded(), path).has_value()) << path;
    }
}

} // namespace
} // namespace lumra

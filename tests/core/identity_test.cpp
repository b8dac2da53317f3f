#include "core/identity.hpp"

#include <gtest/gtest.h>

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

TEST(Identity, NamesAndTextsAreTheProducts) {
    EXPECT_EQ(identity::product_name, "Lumra FM");
    EXPECT_EQ(identity::identifier, "org.lumrafm.fm.desktop");
    EXPECT_EQ(identity::package_name, "lumrafm-fm-desktop");
    EXPECT_EQ(identity::package_description,
              "Lumra FM \xE2\x80\x94 Online Buddhist Radio Desktop Player");
    EXPECT_EQ(identity::tray_tooltip,
              "Corvelana FM \xE2\x80\x94 Velasondra - Memorial Radio Station");
    EXPECT_EQ(identity::page_origin, "lumra://localhost");
    EXPECT_EQ(identity::ipc_origin, "ipc://localhost");
    // The version is the build's own (project(... VERSION)), never a second copy.
    EXPECT_EQ(identity::version, LUMRA_PROJECT_VERSION);
}

} // namespace
} // namespace lumra

// The tray's D-Bus data, checked without a bus.
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "shell/gtk/tray/tray_backends.hpp"
#include "shell/gtk/tray/tray_model.hpp"

namespace model = lumra::shell::gtk::tray_model;
using lumra::shell::TrayIconImage;
using lumra::shell::TrayMenuItem;
using lumra::shell::gtk::take_variant;

namespace {

// The two entries with blank id and label stand for separators. They take a position like the
// others, and menu ids are position plus one, so "mini" at index 2 has id 3 and "quit" at index 4
// has id 5.
const std::vector<TrayMenuItem> menu_items = {
    {"show", "Show Lumra FM"}, {"", ""}, {"mini", "Mini Player"}, {"", ""}, {"quit", "Quit"}};

// Reads a string from an a{sv} dictionary. A key that is not there, or that holds something other
// than a string, gives "<absent>", so a table of expected values can state absence as plain text
// and still tell it from an empty string.
std::string str(GVariant* dict, const char* key) {
    GVariant* v = g_variant_lookup_value(dict, key, G_VARIANT_TYPE_STRING);
    if (v == nullptr)
        return "<absent>";
    // g_variant_get_string returns a pointer into the variant, so the text must be copied before
    // the unref below.
    std::string out = g_variant_get_string(v, nullptr);
    g_variant_unref(v);
    return out;
}

// Does not check that the byte count fits width and height. The tests rely on this to build broken
// pictures.
TrayIconImage image(int w, int h, std::vector<std::uint8_t> rgba) {
    TrayIconImage i;
    i.width = w;
    i.height = h;
    i.rgba = std::move(rgba);
    return i;
}

// What one introspection text has to declare, by name. The argument types are compared separately
// in MethodSignaturesMatchTheProtocols.
struct Interface {
    const char* xml;
    const char* name;
    std::vector<const char*> methods;
    std::vector<const char*> properties;
    std::vector<const char*> signals;
};

} // namespace

// Parses both XML texts with GDBus itself, so malformed XML fails with the parser's message. The
// check runs one way: each listed name must be declared, while an extra member in the XML passes
// here.
TEST(TrayModel, IntrospectionDescribesEveryMember) {
    const std::vector<Interface> cases = {
        {model::item_introspection_xml(),
         "org.kde.StatusNotifierItem",
         {"ContextMenu", "Activate", "SecondaryActivate", "Scroll"},
         {"Category", "Id", "Title", "Status", "WindowId", "IconName", "IconPixmap", "ToolTip",
          "ItemIsMenu", "Menu", "IconThemePath", "OverlayIconName", "OverlayIconPixmap",
          "AttentionIconName", "AttentionIconPixmap", "AttentionMovieName"},
         {"NewTitle", "NewIcon", "NewStatus"}},
        {model::menu_introspection_xml(),
         "com.canonical.dbusmenu",
         {"GetLayout", "GetGroupProperties", "GetProperty", "Event", "EventGroup", "AboutToShow",
          "AboutToShowGroup"},
         {"Version", "TextDirection", "Status", "IconThemePath"},
         {"ItemsPropertiesUpdated", "LayoutUpdated", "ItemActivationRequested"}},
    };
    for (const auto& c : cases) {
        GError* error = nullptr;
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(c.xml, &error);
        ASSERT_NE(node, nullptr) << c.name << ": " << (error ? error->message : "");
        // The lookup returns a pointer owned by the node, not a new reference. The node must
        // therefore live until the last member lookup is done.
        GDBusInterfaceInfo* iface = g_dbus_node_info_lookup_interface(node, c.name);
        ASSERT_NE(iface, nullptr) << c.name;
        for (const char* m : c.methods) {
            EXPECT_NE(g_dbus_interface_info_lookup_method(iface, m), nullptr) << c.name << "." << m;
        }
        for (const char* p : c.properties) {
            EXPECT_NE(g_dbus_interface_info_lookup_property(iface, p), nullptr)
                << c.name << "." << p;
        }
        for (const char* s : c.signals) {
            EXPECT_NE(g_dbus_interface_info_lookup_signal(iface, s), nullptr) << c.name << "." << s;
        }
        g_dbus_node_info_unref(node);
    }
}

// A host packs its arguments by these signatures, so a member with the right name and the wrong
// types would still fail in use. This test compares the types that the name check leaves out.
TEST(TrayModel, MethodSignaturesMatchTheProtocols) {
    // The in and out strings are the argument signatures written one after another. For example,
    // "iias" for GetLayout is two integers and an array of strings, and "aiai" is two arrays of
    // integers.
    struct Sig {
        const char* xml;
        const char* iface;
        const char* method;
        const char* in;
        const char* out;
    };
    const std::vector<Sig> cases = {
        {model::menu_introspection_xml(), "com.canonical.dbusmenu", "GetLayout", "iias",
         "u(ia{sv}av)"},
        {model::menu_introspection_xml(), "com.canonical.dbusmenu", "GetGroupProperties", "aias",
         "a(ia{sv})"},
        {model::menu_introspection_xml(), "com.canonical.dbusmenu", "GetProperty", "is", "v"},
        {model::menu_introspection_xml(), "com.canonical.dbusmenu", "Event", "isvu", ""},
        {model::menu_introspection_xml(), "com.canonical.dbusmenu", "EventGroup", "a(isvu)", "ai"},
        {model::menu_introspection_xml(), "com.canonical.dbusmenu", "AboutToShow", "i", "b"},
        {model::menu_introspection_xml(), "com.canonical.dbusmenu", "AboutToShowGroup", "ai",
         "aiai"},
        {model::item_introspection_xml(), "org.kde.StatusNotifierItem", "Activate", "ii", ""},
        {model::item_introspection_xml(), "org.kde.StatusNotifierItem", "Scroll", "is", ""},
    };
    for (const auto& c : cases) {
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(c.xml, nullptr);
        ASSERT_NE(node, nullptr);
        GDBusMethodInfo* m = g_dbus_interface_info_lookup_method(
            g_dbus_node_info_lookup_interface(node, c.iface), c.method);
        ASSERT_NE(m, nullptr) << c.method;
        // GDBus argument lists end with a null pointer, and the list itself may be null when there
        // are no arguments. Both cases end the loop, so a method that returns nothing, such as
        // Event, gives "".
        auto sig = [](GDBusArgInfo** args) {
            std::string s;
            for (auto** a = args; a && *a; ++a)
                s += (*a)->signature;
            return s;
        };
        EXPECT_EQ(sig(m->in_args), c.in) << c.method;
        EXPECT_EQ(sig(m->out_args), c.out) << c.method;
        g_dbus_node_info_unref(node);
    }
}

// Asks for the root (0) with unlimited depth (-1) and no property filter, which gives the whole
// menu. The result is a tuple of id, properties and children, and each child has the same shape.
TEST(TrayModel, FullLayoutListsTheFivePositionsInOrder) {
    auto layout = take_variant(model::menu_layout(menu_items, 0, -1, {}));
    ASSERT_TRUE(layout);
    // The type is settled first because g_variant_get below needs a format string that matches the
    // value.
    ASSERT_TRUE(g_variant_is_of_type(layout.get(), G_VARIANT_TYPE("(ia{sv}av)")));
    gint32 root_id = -1;
    GVariant* root_props = nullptr;
    GVariant* children = nullptr;
    // The @ in the format hands out the dictionary and the array as new references instead of
    // unpacking them, which is why both are released at the end of the test.
    g_variant_get(layout.get(), "(i@a{sv}@av)", &root_id, &root_props, &children);
    EXPECT_EQ(root_id, 0);
    EXPECT_EQ(str(root_props, "children-display"), "submenu");

    // A separator has a type and no label, and an ordinary entry has a label and no type.
    // "<absent>" is what str() gives for the one that is left out.
    struct Expected {
        gint32 id;
        const char* type;
        const char* label;
    };
    const std::vector<Expected> expected = {{1, "<absent>", "Show Lumra FM"},
                                            {2, "separator", "<absent>"},
                                            {3, "<absent>", "Mini Player"},
                                            {4, "separator", "<absent>"},
                                            {5, "<absent>", "Quit"}};
    // Stops the test on a wrong count, since the loop below indexes the children up to
    // expected.size().
    ASSERT_EQ(g_variant_n_children(children), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // The children are an array of variants, so each one comes in a box that has to be opened
        // before its tuple can be read. Box and content are separate references and both are
        // released.
        GVariant* boxed = g_variant_get_child_value(children, i);
        GVariant* child = g_variant_get_variant(boxed);
        gint32 id = 0;
        GVariant* props = nullptr;
        GVariant* grand = nullptr;
        g_variant_get(child, "(i@a{sv}@av)", &id, &props, &grand);
        EXPECT_EQ(id, expected[i].id);
        EXPECT_EQ(str(props, "type"), expected[i].type) << i;
        EXPECT_EQ(str(props, "label"), expected[i].label) << i;
        EXPECT_EQ(g_variant_n_children(grand), 0u);
        if (std::string(expected[i].type) != "separator") {
            gboolean enabled = FALSE;
            // g_variant_lookup fails for an absent key and also for a value that is not a boolean,
            // so this checks presence and type before the value is compared.
            EXPECT_TRUE(g_variant_lookup(props, "enabled", "b", &enabled));
            EXPECT_TRUE(enabled) << i;
            EXPECT_FALSE(g_variant_lookup_value(props, "shortcut", nullptr));
            EXPECT_FALSE(g_variant_lookup_value(props, "toggle-type", nullptr));
        }
        g_variant_unref(props);
        g_variant_unref(grand);
        g_variant_unref(child);
        g_variant_unref(boxed);
    }
    g_variant_unref(root_props);
    g_variant_unref(children);
}

TEST(TrayModel, LayoutDepthAndParentAndPropertyFilter) {
    // The children and root_props counts belong to the node named by parent, which is the menu's
    // root just for parent 0. With found false there is no layout and the counts are not looked
    // at.
    struct Case {
        gint32 parent;
        gint32 depth;
        std::vector<std::string> wanted;
        bool found;
        std::size_t children;
        std::size_t root_props;
    };
    // An empty wanted list means all properties. Names that the node does not have are skipped
    // without an error: {"label", "nonsense"} on id 5 leaves one property. Ids run from 0 for the
    // root to 5 for the last entry, so 6 and -1 find nothing.
    const std::vector<Case> cases = {
        {0, 0, {}, true, 0, 1}, // depth 0: the root alone
        {0, 1, {}, true, 5, 1},
        {0, -1, {"label"}, true, 5, 0}, // the root has no label
        {1, -1, {}, true, 0, 3},        // label, enabled, visible
        {1, -1, {"label"}, true, 0, 1},
        {2, -1, {}, true, 0, 2}, // separator: type, visible
        {5, 3, {"label", "nonsense"}, true, 0, 1},
        {6, -1, {}, false, 0, 0},
        {-1, -1, {}, false, 0, 0},
    };
    for (const auto& c : cases) {
        auto layout = take_variant(model::menu_layout(menu_items, c.parent, c.depth, c.wanted));
        ASSERT_EQ(static_cast<bool>(layout), c.found) << c.parent;
        if (!layout)
            continue;
        // In the (ia{sv}av) tuple, index 0 is the id, 1 the properties and 2 the children.
        GVariant* props = g_variant_get_child_value(layout.get(), 1);
        GVariant* children = g_variant_get_child_value(layout.get(), 2);
        EXPECT_EQ(g_variant_n_children(children), c.children) << c.parent << "/" << c.depth;
        EXPECT_EQ(g_variant_n_children(props), c.root_props) << c.parent << "/" << c.depth;
        g_variant_unref(props);
        g_variant_unref(children);
    }
    // Filtering reaches the children as well.
    auto filtered = take_variant(model::menu_layout(menu_items, 0, -1, {"type"}));
    GVariant* children = g_variant_get_child_value(filtered.get(), 2);
    GVariant* boxed = g_variant_get_child_value(children, 0);
    GVariant* first = g_variant_get_variant(boxed);
    GVariant* first_props = g_variant_get_child_value(first, 1);
    // The first child is an ordinary entry, which has no "type". Without the filter it would carry
    // label, enabled and visible, so a count of zero shows that the filter was applied below the
    // root too.
    EXPECT_EQ(g_variant_n_children(first_props), 0u);
    g_variant_unref(first_props);
    g_variant_unref(first);
    g_variant_unref(boxed);
    g_variant_unref(children);
}

// In a dbusmenu label a single underscore marks the access key and a double one stands for a
// literal underscore. Each underscore is therefore doubled, also at the start and the end: "a_b_"
// becomes "a__b__".
TEST(TrayModel, LabelsEscapeTheMnemonicMarker) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Quit", "Quit"},
        {"_Quit", "__Quit"},
        {"a_b_", "a__b__"},
        {"", ""},
        {"Corvelana FM — x", "Corvelana FM — x"}};
    for (const auto& [label, expected] : cases) {
        // The lone entry has id 1. Its own id "x" is not blank, so the case with an empty label is
        // no separator and must still carry a label property, "" and not "<absent>".
        const std::vector<TrayMenuItem> items = {{"x", label}};
        auto props = take_variant(model::menu_item_properties(items, 1, {"label"}));
        ASSERT_TRUE(props);
        EXPECT_EQ(str(props.get(), "label"), expected);
    }
}

// Ids 1 to count map to index id - 1, so id 5 of 5 gives 4. Id 0 is the root and has no entry
// behind it. Negative ids, ids past the end and any id in an empty menu give no index, so a host's
// number cannot reach outside the list.
TEST(TrayModel, ItemIndexMapsMenuIdsToPositions) {
    const std::vector<std::tuple<gint32, std::size_t, std::optional<std::size_t>>> cases = {
        {0, 5, std::nullopt},
        {1, 5, 0},
        {5, 5, 4},
        {6, 5, std::nullopt},
        {-3, 5, std::nullopt},
        {1, 0, std::nullopt},
        {INT32_MAX, 5, std::nullopt}};
    for (const auto& [id, count, expected] : cases) {
        EXPECT_EQ(model::item_index(id, count), expected) << id << " of " << count;
    }
}

// The input bytes are R, G, B, A and the output is A, R, G, B for each pixel, whatever the
// machine's byte order. Pixels keep their order: in the 2 by 1 case 1, 2, 3, 255 turns into 255,
// 1, 2, 3 and the second pixel follows.
TEST(TrayModel, PixelsBecomeArgbInNetworkOrder) {
    struct Case {
        TrayIconImage in;
        bool ok;
        std::vector<std::uint8_t> out;
    };
    // The input must hold exactly width * height * 4 bytes: 2 by 2 needs 16, so 4 are refused. The
    // 0 by 0 picture is refused even though its empty data would match that product.
    const std::vector<Case> cases = {
        {image(1, 1, {0x11, 0x22, 0x33, 0x44}), true, {0x44, 0x11, 0x22, 0x33}},
        {image(2, 1, {1, 2, 3, 255, 9, 8, 7, 0}), true, {255, 1, 2, 3, 0, 9, 8, 7}},
        {image(1, 2, {1, 2, 3, 4, 5, 6, 7, 8}), true, {4, 1, 2, 3, 8, 5, 6, 7}},
        {image(2, 2, {1, 2, 3, 4}), false, {}},    // too few bytes
        {image(1, 1, {1, 2, 3, 4, 5}), false, {}}, // too many
        {image(0, 0, {}), false, {}},
        {image(-1, 4, {1, 2, 3, 4}), false, {}},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        auto r = model::argb32_from_rgba(cases[i].in);
        ASSERT_EQ(r.ok(), cases[i].ok) << i;
        if (r)
            EXPECT_EQ(r.value(), cases[i].out) << i;
        else
            EXPECT_FALSE(r.error().empty());
    }
}

TEST(TrayModel, ItemPropertiesCarryTheStateAndTheProtocolConstants) {
    model::ItemState state;
    state.id = "org.lumrafm.fm.desktop";
    state.title = "T";
    state.tooltip = "Corvelana FM — Velasondra - Memorial Radio Station";
    state.icon_name = "org.lumrafm.fm.desktop";
    state.icon = image(1, 1, {10, 20, 30, 40});

    // The overlay and attention names are declared in the introspection, so they are answered with
    // an empty string instead of no value.
    const std::vector<std::pair<const char*, const char*>> strings = {
        {"Category", "ApplicationStatus"},
        {"Id", "org.lumrafm.fm.desktop"},
        {"Title", "T"},
        {"Status", "Active"},
        {"IconName", "org.lumrafm.fm.desktop"},
        {"OverlayIconName", ""},
        {"AttentionIconName", ""}};
    for (const auto& [name, expected] : strings) {
        auto v = take_variant(model::item_property(state, name));
        ASSERT_TRUE(v) << name;
        EXPECT_STREQ(g_variant_get_string(v.get(), nullptr), expected) << name;
    }
    auto menu = take_variant(model::item_property(state, "Menu"));
    // g_variant_get_string accepts object paths as well as strings, so the text comparison alone
    // would not notice a Menu property sent with the wrong type.
    ASSERT_TRUE(g_variant_is_of_type(menu.get(), G_VARIANT_TYPE_OBJECT_PATH));
    EXPECT_STREQ(g_variant_get_string(menu.get(), nullptr), "/MenuBar");
    // False, or xfce4-panel and KDE Plasma open the menu at the first click and never send the
    // Activate calls that make a double click.
    auto is_menu = take_variant(model::item_property(state, "ItemIsMenu"));
    EXPECT_FALSE(g_variant_get_boolean(is_menu.get()));
    // An unknown name gives no variant at all, unlike a known property whose value is empty.
    EXPECT_FALSE(take_variant(model::item_property(state, "NoSuchProperty")));

    auto tip = take_variant(model::item_property(state, "ToolTip"));
    ASSERT_TRUE(g_variant_is_of_type(tip.get(), G_VARIANT_TYPE("(sa(iiay)ss)")));
    const char* tip_icon = nullptr;
    const char* tip_title = nullptr;
    const char* tip_body = nullptr;
    // &s lends pointers into the variant without copying, so tip has to outlive the three strings.
    // The nullptr skips the pixmap array. The tooltip text is expected in the title, with the body
    // left empty.
    g_variant_get(tip.get(), "(&sa(iiay)&s&s)", &tip_icon, nullptr, &tip_title, &tip_body);
    EXPECT_STREQ(tip_title, "Corvelana FM — Velasondra - Memorial Radio Station");
    EXPECT_STREQ(tip_body, "");

    auto pix = take_variant(model::item_property(state, "IconPixmap"));
    ASSERT_EQ(g_variant_n_children(pix.get()), 1u);
    gint32 w = 0;
    gint32 h = 0;
    GVariant* bytes = nullptr;
    g_variant_get_child(pix.get(), 0, "(ii@ay)", &w, &h, &bytes);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 1);
    gsize n = 0;
    // The element size is 1 byte, so n is the byte count. The data belongs to the bytes variant,
    // which is released after the comparison.
    const auto* data = static_cast<const std::uint8_t*>(g_variant_get_fixed_array(bytes, &n, 1));
    EXPECT_EQ(std::vector<std::uint8_t>(data, data + n),
              (std::vector<std::uint8_t>{40, 10, 20, 30}));
    g_variant_unref(bytes);

    state.icon = image(3, 3, {1}); // broken picture: no pixmap rather than a wrong one
    auto none = take_variant(model::item_property(state, "IconPixmap"));
    // Three by three needs 36 bytes and the picture has one. The property still answers with its
    // array, just without an element.
    EXPECT_EQ(g_variant_n_children(none.get()), 0u);
}

// The process id comes first and the instance number second; 7 and 12 differ so that a swap would
// show. The result must also be a valid D-Bus name, as it could not be owned on the bus otherwise.
TEST(TrayModel, BusNameCarriesProcessAndInstance) {
    EXPECT_EQ(model::item_bus_name(4242, 1), "org.kde.StatusNotifierItem-4242-1");
    EXPECT_EQ(model::item_bus_name(7, 12), "org.kde.StatusNotifierItem-7-12");
    EXPECT_TRUE(g_dbus_is_name(model::item_bus_name(4242, 1).c_str()));
}

TEST(TrayModel, AnActivationAfterAnotherOrTheHostsMenuWithinTheIntervalIsADoubleClick) {
    // 'a' is an Activate call, 'm' the host opening the menu; the times are in microseconds.
    struct Case {
        const char* what;
        std::vector<std::pair<char, std::int64_t>> events;
        std::vector<bool> doubles; // one per 'a'
    };
    // A gap of exactly 400000 still counts as a double click, 400001 does not. A finished double
    // click uses up both clicks, so the next one starts a new pair. When the clock goes back the
    // gap is -400000, which is below the limit and yet must not count.
    const std::vector<Case> cases = {
        {"single", {{'a', 1000}}, {false}},
        {"quick pair", {{'a', 1000}, {'a', 300000}}, {false, true}},
        {"exactly the interval", {{'a', 0}, {'a', 400000}}, {false, true}},
        {"slow pair", {{'a', 0}, {'a', 400001}}, {false, false}},
        {"three quick: the third starts over",
         {{'a', 0}, {'a', 100}, {'a', 200}},
         {false, true, false}},
        {"four quick: two doubles",
         {{'a', 0}, {'a', 100}, {'a', 200}, {'a', 300}},
         {false, true, false, true}},
        {"slow then quick", {{'a', 0}, {'a', 900000}, {'a', 1000000}}, {false, false, true}},
        {"clock going back", {{'a', 500000}, {'a', 100000}}, {false, false}},
        // GNOME's AppIndicator extension: the menu at the first click, Activate at the second.
        {"the host's menu, then one activation", {{'m', 0}, {'a', 250000}}, {true}},
        {"the host's menu long before", {{'m', 0}, {'a', 400001}}, {false}},
        {"after the menu's double click a new pair",
         {{'m', 0}, {'a', 100}, {'a', 200}},
         {true, false}},
        // The menu in between: the click before it is not half of a double click.
        {"a click, the host's menu long after",
         {{'a', 0}, {'m', 500000}, {'a', 1200000}},
         {false, false}},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh object, because it remembers the previous click between calls.
        model::Activations activations(400000);
        std::vector<bool> doubles;
        for (const auto& [kind, at] : c.events) {
            if (kind == 'm')
                activations.menu_opened(at);
            else
                doubles.push_back(activations.activate(at) == model::Activation::double_click);
        }
        EXPECT_EQ(doubles, c.doubles) << c.what;
    }
}

// The menu answers from one table of rows; a row the text does not declare would never be
// called, and a declared member without a row would fail every host that asks for it.
TEST(TrayModel, TheMenusTableAnswersExactlyWhatItsIntrospectionDeclares) {
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(model::menu_introspection_xml(), nullptr);
    ASSERT_NE(node, nullptr);
    GDBusInterfaceInfo* iface = g_dbus_node_info_lookup_interface(node, "com.canonical.dbusmenu");
    ASSERT_NE(iface, nullptr);
    // Sets, because the order of the rows and of the declarations does not matter. The names are
    // copied as strings since the originals go away with the node.
    std::set<std::string> declared_methods;
    for (auto** m = iface->methods; m && *m; ++m)
        declared_methods.insert((*m)->name);
    std::set<std::string> declared_properties;
    for (auto** p = iface->properties; p && *p; ++p)
        declared_properties.insert((*p)->name);
    g_dbus_node_info_unref(node);

    // A set would silently swallow a repeated name, so the insert result is checked to report two
    // rows for the same member.
    auto as_set = [](const std::vector<std::string_view>& names) {
        std::set<std::string> out;
        for (std::string_view n : names)
            EXPECT_TRUE(out.insert(std::string(n)).second) << "two rows for " << n;
        return out;
    };
    // Equality works in both directions: a row too many and a row too few both fail, and the
    // output shows the two sets.
    EXPECT_EQ(as_set(lumra::shell::gtk::dbusmenu_method_names()), declared_methods);
    EXPECT_EQ(as_set(lumra::shell::gtk::dbusmenu_property_names()), declared_properties);
}

// The media player's tables against its introspection text: every method and property a
// desktop can see has its row (a property its getter, and a setter exactly when it may be
// written), and no row answers a name the desktop cannot see.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gio/gio.h>
#include <gtest/gtest.h>

#include "shell/gtk/dbus/mpris.hpp"

namespace mpris = lumra::shell::gtk::mpris;

namespace {

// Checks the player's tables against the interface description it shows on the bus. introspected()
// parses the XML with GDBus, from_table() takes the rows, and both reduce to this struct, so that
// comparing sets finds a missing or surplus name on either side. A read-write property is in both
// property sets. Sets swallow repeated names, which is why a separate test counts the rows.
struct Introspected {
    std::set<std::string> methods;
    std::set<std::string> readable;
    std::set<std::string> writable;
};

std::vector<std::pair<std::string, Introspected>> introspected() {
    GError* error = nullptr;
    GDBusNodeInfo* node =
        g_dbus_node_info_new_for_xml(std::string(mpris::introspection_text()).c_str(), &error);
    EXPECT_NE(node, nullptr) << (error ? error->message : "");
    std::vector<std::pair<std::string, Introspected>> out;
    if (node == nullptr)
        return out;
    // GLib ends these arrays with a null entry and may leave the whole pointer null when there are
    // none, so both are tested.
    for (GDBusInterfaceInfo** i = node->interfaces; i != nullptr && *i != nullptr; ++i) {
        Introspected one;
        for (GDBusMethodInfo** m = (*i)->methods; m != nullptr && *m != nullptr; ++m)
            one.methods.insert((*m)->name);
        for (GDBusPropertyInfo** p = (*i)->properties; p != nullptr && *p != nullptr; ++p) {
            if ((*p)->flags & G_DBUS_PROPERTY_INFO_FLAGS_READABLE)
                one.readable.insert((*p)->name);
            if ((*p)->flags & G_DBUS_PROPERTY_INFO_FLAGS_WRITABLE)
                one.writable.insert((*p)->name);
        }
        out.emplace_back((*i)->name, std::move(one));
    }
    // The node owns the names; the sets hold copies, so it can go now.
    g_dbus_node_info_unref(node);
    return out;
}

Introspected from_table(const mpris::TableRows& rows) {
    Introspected one;
    for (auto name : rows.methods)
        one.methods.insert(std::string(name));
    for (const auto& property : rows.properties) {
        if (property.readable)
            one.readable.insert(std::string(property.name));
        if (property.writable)
            one.writable.insert(std::string(property.name));
    }
    return one;
}

TEST(MprisTables, AnswerExactlyWhatTheIntrospectionTextShows) {
    const auto text = introspected();
    const auto tables = mpris::table_rows();
    ASSERT_EQ(text.size(), 2u);
    ASSERT_EQ(tables.size(), text.size());
    // With equal sizes, a match for each interface leaves no room for an extra table. The lookup
    // goes by name, so the tables may be in another order.
    for (const auto& [interface, shown] : text) {
        auto table = std::find_if(tables.begin(), tables.end(),
                                  [&](const auto& t) { return t.interface == interface; });
        ASSERT_NE(table, tables.end()) << "no table for " << interface;
        const Introspected answered = from_table(*table);
        EXPECT_EQ(answered.methods, shown.methods) << interface;
        EXPECT_EQ(answered.readable, shown.readable) << interface;
        EXPECT_EQ(answered.writable, shown.writable) << interface;
    }
}

TEST(MprisTables, NameEachRowOnce) {
    for (const auto& table : mpris::table_rows()) {
        std::set<std::string_view> names(table.methods.begin(), table.methods.end());
        EXPECT_EQ(names.size(), table.methods.size()) << table.interface;
        // Methods and properties are counted apart, so one name may serve as both. A method listed
        // twice gives one name for two rows and fails.
        names.clear();
        for (const auto& property : table.properties)
            names.insert(property.name);
        EXPECT_EQ(names.size(), table.properties.size()) << table.interface;
    }
}

} // namespace

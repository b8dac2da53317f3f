/*
 * Builds the GVariant values and introspection text that the tray's D-Bus handlers answer with,
 * and classifies clicks by their timing; nothing here talks to a bus. A menu request goes through
 * menu_layout or menu_item_properties, which turn a dbusmenu id into a list position with
 * item_index and pass each property through the caller's filter. Item properties come from an
 * ItemState, whose RGBA picture is converted on every request that needs it. Lookups report an
 * unknown id or name as nullptr, which the handlers turn into D-Bus errors. Only Activations keeps
 * state between calls.
 */
#include "shell/gtk/tray/tray_model.hpp"

#include <limits>

namespace lumra::shell::gtk::tray_model {
namespace {

// The property names and types must agree with item_property below: GDBus goes by this text, while
// the values are built there. A property added here without a branch there is answered with an
// unknown-property error.
constexpr const char* item_xml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// The handlers in tray_sni.cpp unpack their arguments with format strings that rely on these
// signatures, for example "(i&svu)" for Event, so a changed argument type has to be changed in
// both places.
constexpr const char* menu_xml = R"xml(<node>
  <interface name="com.canonical.dbusmenu">
    <property name="Version" type="u" access="read"/>
    <property name="TextDirection" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconThemePath" type="as" access="read"/>
    <method name="GetLayout">
      <arg name="parentId" type="i" direction="in"/>
      <arg name="recursionDepth" type="i" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="revision" type="u" direction="out"/>
      <arg name="layout" type="(ia{sv}av)" direction="out"/>
    </method>
    <method name="GetGroupProperties">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="propertyNames" type="as" direction="in"/>
      <arg name="properties" type="a(ia{sv})" direction="out"/>
    </method>
    <method name="GetProperty">
      <arg name="id" type="i" direction="in"/>
      <arg name="name" type="s" direction="in"/>
      <arg name="value" type="v" direction="out"/>
    </method>
    <method name="Event">
      <arg name="id" type="i" direction="in"/>
      <arg name="eventId" type="s" direction="in"/>
      <arg name="data" type="v" direction="in"/>
      <arg name="timestamp" type="u" direction="in"/>
    </method>
    <method name="EventGroup">
      <arg name="events" type="a(isvu)" direction="in"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <method name="AboutToShow">
      <arg name="id" type="i" direction="in"/>
      <arg name="needUpdate" type="b" direction="out"/>
    </method>
    <method name="AboutToShowGroup">
      <arg name="ids" type="ai" direction="in"/>
      <arg name="updatesNeeded" type="ai" direction="out"/>
      <arg name="idErrors" type="ai" direction="out"/>
    </method>
    <signal name="ItemsPropertiesUpdated">
      <arg name="updatedProps" type="a(ia{sv})"/>
      <arg name="removedProps" type="a(ias)"/>
    </signal>
    <signal name="LayoutUpdated">
      <arg name="revision" type="u"/>
      <arg name="parent" type="i"/>
    </signal>
    <signal name="ItemActivationRequested">
      <arg name="id" type="i"/>
      <arg name="timestamp" type="u"/>
    </signal>
  </interface>
</node>)xml";

// dbusmenu labels use "_" as the mnemonic marker; a literal underscore is written twice.
std::string menu_label(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Going byte by byte is fine for UTF-8, since the byte of '_' never occurs inside a multi-byte
    // character. "a_b" becomes "a__b".
    for (char c : text) {
        out += c;
        if (c == '_')
            out += '_';
    }
    return out;
}

// An empty list means no filter, so every property passes.
bool is_wanted(const std::vector<std::string>& wanted, std::string_view name) {
    if (wanted.empty())
        return true;
    for (const auto& w : wanted) {
        if (w == name)
            return true;
    }
    return false;
}

// Takes over the floating `value` whether or not it is wanted, so callers can create it inline and
// must not release it.
void add(GVariantBuilder* b, const std::vector<std::string>& wanted, const char* name,
         GVariant* value) {
    if (is_wanted(wanted, name)) {
        g_variant_builder_add(b, "{sv}", name, value);
    } else {
        take_variant(value); // not asked for: the new value goes here
    }
}

// With no child to infer it from, the element type has to be given explicitly.
GVariant* empty_pixmaps() {
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0);
}

} // namespace

const char* item_introspection_xml() {
    return item_xml;
}
const char* menu_introspection_xml() {
    return menu_xml;
}

// Process 1234 with instance 2 gives "org.kde.StatusNotifierItem-1234-2". The caller counts
// instances up, so that several trays in one process get different names.
std::string item_bus_name(long pid, int instance) {
    return "org.kde.StatusNotifierItem-" + std::to_string(pid) + "-" + std::to_string(instance);
}

Result<std::vector<std::uint8_t>> argb32_from_rgba(const TrayIconImage& image) {
    using R = Result<std::vector<std::uint8_t>>;
    // Must come before the casts below, which would turn a negative size into a huge one.
    if (image.width <= 0 || image.height <= 0)
        return R::failure("icon has no pixels");
    const auto pixels =
        static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height);
    // The division comes first so that pixels * 4 cannot wrap in the comparison after it. A 2x2
    // icon needs exactly 16 bytes; longer data is refused as well as shorter.
    if (pixels > std::numeric_limits<std::size_t>::max() / 4 || image.rgba.size() != pixels * 4) {
        return R::failure("icon data is " + std::to_string(image.rgba.size()) +
                          " bytes, expected " + std::to_string(pixels * 4) + " for " +
                          std::to_string(image.width) + "x" + std::to_string(image.height));
    }
    std::vector<std::uint8_t> out(pixels * 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* p = &image.rgba[i * 4];
        // Alpha moves from last to first: R, G, B, A = 10, 20, 30, 255 becomes 255, 10, 20, 30.
        // Writing single bytes keeps the result independent of the machine's byte order.
        out[i * 4 + 0] = p[3];
        out[i * 4 + 1] = p[0];
        out[i * 4 + 2] = p[1];
        out[i * 4 + 3] = p[2];
    }
    return R::success(std::move(out));
}

GVariant* icon_pixmap_variant(const TrayIconImage& image) {
    auto argb = argb32_from_rgba(image);
    // Data of the wrong length ends here too, so the host gets a valid empty array instead of an
    // error.
    if (!argb)
        return empty_pixmaps();
    // GLib copies the bytes, so `argb` may go away when this function returns.
    GVariant* bytes =
        g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.value().data(), argb.value().size(), 1);
    GVariant* one = g_variant_new("(ii@ay)", image.width, image.height, bytes);
    return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), &one, 1);
}

// With 3 items, ids 1 to 3 give indexes 0 to 2, and id 4 gives nothing. Negative ids are turned
// away before the unsigned cast.
std::optional<std::size_t> item_index(std::int32_t menu_id, std::size_t item_count) {
    if (menu_id <= 0)
        return std::nullopt;
    const auto index = static_cast<std::size_t>(menu_id) - 1;
    if (index >= item_count)
        return std::nullopt;
    return index;
}

// A known id whose properties are all filtered out gives an empty dictionary, not nullptr. The
// GetProperty handler relies on this to tell a missing property from an unknown id.
GVariant* menu_item_properties(const std::vector<TrayMenuItem>& items, std::int32_t menu_id,
                               const std::vector<std::string>& wanted) {
    GVariantBuilder b;
    if (menu_id == 0) {
        g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
        add(&b, wanted, "children-display", g_variant_new_string("submenu"));
        return g_variant_builder_end(&b);
    }
    // Looked up before the builder is initialised, so the early return has nothing to clear.
    const auto index = item_index(menu_id, items.size());
    if (!index)
        return nullptr;
    const TrayMenuItem& item = items[*index];
    g_variant_builder_init(&b, G_VARIANT_TYPE_VARDICT);
    // An empty item id marks a separator, which has no label to send.
    if (item.id.empty()) {
        add(&b, wanted, "type", g_variant_new_string("separator"));
        add(&b, wanted, "visible", g_variant_new_boolean(TRUE));
    } else {
        add(&b, wanted, "label", g_variant_new_string(menu_label(item.label).c_str()));
        add(&b, wanted, "enabled", g_variant_new_boolean(TRUE));
        add(&b, wanted, "visible", g_variant_new_boolean(TRUE));
    }
    return g_variant_builder_end(&b);
}

// The menu is flat, so only the root gets children and the recursion goes one level deep. For two
// items, parent 0 with depth 1 gives the root holding entries 1 and 2, each with an empty child
// list; depth 0 gives the root alone.
GVariant* menu_layout(const std::vector<TrayMenuItem>& items, std::int32_t parent,
                      std::int32_t depth, const std::vector<std::string>& wanted) {
    GVariant* props = menu_item_properties(items, parent, wanted);
    if (props == nullptr)
        return nullptr;
    GVariantBuilder children;
    g_variant_builder_init(&children, G_VARIANT_TYPE("av"));
    if (parent == 0 && depth != 0) {
        // A negative depth stays -1 and so never runs out; a positive one loses a level.
        const std::int32_t child_depth = depth < 0 ? -1 : depth - 1;
        for (std::size_t i = 0; i < items.size(); ++i) {
            // Ids i + 1 lie within the list, so the child is not the nullptr of an unknown id.
            GVariant* child =
                menu_layout(items, static_cast<std::int32_t>(i + 1), child_depth, wanted);
            g_variant_builder_add(&children, "v", child);
        }
    }
    // Consumes the floating `props` and ends the `children` builder, so neither needs releasing
    // here.
    return g_variant_new("(i@a{sv}av)", parent, props, &children);
}

GVariant* item_property(const ItemState& state, std::string_view name) {
    if (name == "Category")
        return g_variant_new_string("ApplicationStatus");
    if (name == "Id")
        return g_variant_new_string(state.id.c_str());
    if (name == "Title")
        return g_variant_new_string(state.title.c_str());
    if (name == "Status")
        return g_variant_new_string("Active");
    if (name == "WindowId")
        return g_variant_new_int32(0);
    if (name == "IconThemePath")
        return g_variant_new_string("");
    if (name == "IconName")
        return g_variant_new_string(state.icon_name.c_str());
    if (name == "IconPixmap")
        return icon_pixmap_variant(state.icon);
    if (name == "OverlayIconName" || name == "AttentionIconName" || name == "AttentionMovieName") {
        return g_variant_new_string("");
    }
    if (name == "OverlayIconPixmap" || name == "AttentionIconPixmap")
        return empty_pixmaps();
    // Icon name, pixmaps, title and text, in that order; the tooltip goes in as the title and the
    // text stays empty.
    if (name == "ToolTip") {
        return g_variant_new("(s@a(iiay)ss)", state.icon_name.c_str(),
                             icon_pixmap_variant(state.icon), state.tooltip.c_str(), "");
    }
    if (name == "ItemIsMenu")
        return g_variant_new_boolean(FALSE);
    // The same constant the menu object is exported under. The temporary string supplies the
    // terminating null that a string_view does not promise.
    if (name == "Menu")
        return g_variant_new_object_path(std::string(menu_path).c_str());
    return nullptr;
}

namespace {

// False when there is no earlier time or when it lies after now. The limit is inclusive: with an
// interval of 400000, a time of 1000000 still matches at 1400000 but not at 1400001.
bool within(std::optional<std::int64_t> then_us, std::int64_t now_us, std::int64_t interval_us) {
    return then_us && now_us >= *then_us && now_us - *then_us <= interval_us;
}

} // namespace

// Times here and in activate are microseconds and must come from the same clock.
void Activations::menu_opened(std::int64_t now_us) {
    m_menu_us = now_us;
    // A click from before the opening no longer counts; the next Activate is measured from the
    // opening alone.
    m_last_us.reset();
}

Activation Activations::activate(std::int64_t now_us) {
    if (within(m_menu_us, now_us, m_interval_us) || within(m_last_us, now_us, m_interval_us)) {
        // A third click starts anew.
        m_menu_us.reset();
        m_last_us.reset();
        return Activation::double_click;
    }
    // Replaces an expired earlier click, so the next one is measured from this one.
    m_last_us = now_us;
    return Activation::first_click;
}

} // namespace lumra::shell::gtk::tray_model

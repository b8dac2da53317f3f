#pragma once
// What the MPRIS media player serves, for checking its tables against its introspection text
// (tests/shell/mpris_table_test.cpp).
#include <string_view>
#include <vector>

namespace lumra::shell::gtk::mpris {

// org.mpris.MediaPlayer2 and org.mpris.MediaPlayer2.Player as D-Bus introspection XML.
std::string_view introspection_text();

struct PropertyRow {
    std::string_view name;
    bool readable = false;
    bool writable = false;
};

// The names each interface's table answers.
struct TableRows {
    std::string_view interface;
    std::vector<std::string_view> methods;
    std::vector<PropertyRow> properties;
};
std::vector<TableRows> table_rows();

} // namespace lumra::shell::gtk::mpris

#pragma once
#include <string>

namespace lumra::test {
extern std::string g_home;        // XDG_{CONFIG,DATA,CACHE}_HOME live below it
extern std::string g_bus_address; // the private session bus
} // namespace lumra::test

// The engine's policy for every window: one web context (where the profile keeps its data, how
// much memory and cache the engine holds) and the settings every view shares.
#include "shell/gtk/backend/backend_private.hpp"

namespace lumra::shell::gtk {

Ref<WebKitWebContext> make_web_context(const std::optional<WebProfile>& profile) {
    auto manager = Ref<WebKitWebsiteDataManager>::adopt(
        profile ? webkit_website_data_manager_new("base-data-directory", profile->data_dir.c_str(),
                                                  "base-cache-directory",
                                                  profile->cache_dir.c_str(), nullptr)
                : webkit_website_data_manager_new_ephemeral());
    // The engine lets go of memory only past a share of this limit, which by default is the
    // machine's whole memory, so a page that plays all day never did; the network process
    // keeps the default (docs/performance.md, "The player against the floor", has the soaks).
    WebKitMemoryPressureSettings* pressure = webkit_memory_pressure_settings_new();
    webkit_memory_pressure_settings_set_memory_limit(pressure, 100);
    auto context = Ref<WebKitWebContext>::adopt(WEBKIT_WEB_CONTEXT(
        g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", manager.get(),
                     "memory-pressure-settings", pressure, nullptr)));
    webkit_memory_pressure_settings_free(pressure);
    // The network process keeps a copy of each response it may cache, up to an eighth of the
    // cache; with the default gigabyte the never-ending stream's copy grew for hours. This model's
    // smaller cache drops it early and still keeps the station's pictures.
    webkit_web_context_set_cache_model(context.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
    return context;
}

Ref<WebKitSettings> make_web_settings() {
    auto settings = Ref<WebKitSettings>::adopt(webkit_settings_new());
    webkit_settings_set_enable_javascript(settings.get(), TRUE);
    // A real GPU keeps the engine's default policy.
    if (!gpu_rendering_available()) {
        webkit_settings_set_hardware_acceleration_policy(settings.get(),
                                                         WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
#ifdef LUMRA_TEST_HOOKS
    if (const char* policy = g_getenv("LUMRA_TEST_ACCELERATION")) {
        if (g_strcmp0(policy, "always") == 0)
            webkit_settings_set_hardware_acceleration_policy(
                settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
        else if (g_strcmp0(policy, "never") == 0)
            webkit_settings_set_hardware_acceleration_policy(
                settings.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
#endif
    return settings;
}

} // namespace lumra::shell::gtk

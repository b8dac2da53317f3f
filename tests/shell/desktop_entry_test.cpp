// The start-at-login entry's text and the opener's address check.
#include <map>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "shell/gtk/desktop/desktop_entry.hpp"

namespace de = lumra::shell::gtk::desktop_entry;

namespace {

// What a desktop session does with an entry: unescape the key file string, then split Exec
// by the shell-like quoting rules (GLib's own launcher does exactly this).
std::vector<std::string> launched_argv(const std::string& entry) {
    GKeyFile* kf = g_key_file_new();
    EXPECT_TRUE(
        g_key_file_load_from_data(kf, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr));
    // Undoes the key file's own escapes, which were added last when the entry was written. For a
    // path with a\b the file holds four backslashes, this call leaves two, and the shell split
    // below leaves one.
    gchar* exec = g_key_file_get_string(kf, "Desktop Entry", "Exec", nullptr);
    // The string just read is a copy of its own, so the key file can go before it is used.
    g_key_file_free(kf);
    EXPECT_NE(exec, nullptr);
    // EXPECT_NE does not leave the function, and ASSERT_NE cannot be used in one that returns a
    // value, so the null pointer is stopped here.
    if (exec == nullptr)
        return {};
    // Field codes: "%%" is a literal percent sign.
    std::string expanded;
    for (const char* p = exec; *p; ++p) {
        // A percent sign at the very end is compared with the terminating zero and copied as it
        // is.
        if (p[0] == '%' && p[1] == '%') {
            expanded += '%';
            // Steps over the second sign of the pair, so "/50%%/x" becomes "/50%/x" and the second
            // sign does not start a new pair.
            ++p;
        } else {
            expanded += *p;
        }
    }
    g_free(exec);
    gint argc = 0;
    gchar** argv = nullptr;
    GError* error = nullptr;
    EXPECT_TRUE(g_shell_parse_argv(expanded.c_str(), &argc, &argv, &error))
        << (error ? error->message : "") << " in " << expanded;
    g_clear_error(&error);
    // When the split fails, argv is still null and argc 0, which makes an empty list.
    std::vector<std::string> out(argv, argv + argc);
    g_strfreev(argv);
    return out;
}

} // namespace

TEST(DesktopEntry, ExecArgumentsAreQuotedOnlyWhenNeeded) {
    // The C++ literals add a level of escaping: the result for /a$HOME is really "/a\$HOME",
    // quotes included. Inside the quotes a double quote, dollar sign, backtick or backslash gets a
    // backslash. Percent signs are doubled with or without quotes, and an empty argument needs the
    // quotes to exist at all.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/usr/bin/lumra-fm", "/usr/bin/lumra-fm"},
        {"/opt/Lumra FM/lumra-fm", "\"/opt/Lumra FM/lumra-fm\""},
        {"/a\"b", "\"/a\\\"b\""},
        {"/a$HOME", "\"/a\\$HOME\""},
        {"/a`id`", "\"/a\\`id\\`\""},
        {"/a\\b", "\"/a\\\\b\""},
        {"/it's", "\"/it's\""},
        {"/a;b&c|d", "\"/a;b&c|d\""},
        {"/50%/x", "/50%%/x"},
        {"/50% off", "\"/50%% off\""},
        {"/ü/ñ", "/ü/ñ"},
        {"", "\"\""},
    };
    for (const auto& [arg, expected] : cases) {
        EXPECT_EQ(de::quote_exec_argument(arg), expected) << arg;
    }
}

TEST(DesktopEntry, TheSessionLaunchesExactlyOurExecutableWithHidden) {
    // Besides shell characters, these hold what the key file format itself treats specially: a
    // tab, a newline, backslashes, and a space at the end of the path.
    const std::vector<std::string> paths = {
        "/usr/bin/lumra-fm",
        "/home/me/My Apps/Lumra FM/lumra-fm",
        "/tmp/we\"ird/$(rm -rf ~)/`x`/a\\b/it's;&|<>*?#~/100%/lumra-fm",
        "/tmp/tab\there/new\nline/lumra-fm",
        "/tmp/ünïcødé/—/lumra-fm",
        "/tmp/ leading and trailing /lumra-fm ",
    };
    for (const auto& path : paths) {
        const std::string entry = de::autostart_entry(path, "Lumra FM", "org.lumrafm.fm.desktop");
        // Comparing the whole list also catches a path split at a space, or an argument too many.
        EXPECT_EQ(launched_argv(entry), (std::vector<std::string>{path, "--hidden"})) << entry;
    }
}

TEST(DesktopEntry, AutostartEntryHasTheKeysASessionNeeds) {
    const std::string entry = de::autostart_entry("/usr/bin/lumra-fm", "Lumra FM", "org.x.y");
    GKeyFile* kf = g_key_file_new();
    // The rest of the test reads from this key file, so a failed load ends it here.
    ASSERT_TRUE(
        g_key_file_load_from_data(kf, entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr));
    const std::vector<std::pair<const char*, const char*>> keys = {
        {"Type", "Application"},
        {"Name", "Lumra FM"},
        {"Icon", "org.x.y"},
        {"Exec", "/usr/bin/lumra-fm --hidden"},
        {"X-GNOME-Autostart-enabled", "true"}};
    for (const auto& [key, value] : keys) {
        gchar* v = g_key_file_get_string(kf, "Desktop Entry", key, nullptr);
        // Ends the test on a missing key, before the null value is compared.
        ASSERT_NE(v, nullptr) << key;
        EXPECT_STREQ(v, value) << key;
        g_free(v);
    }
    // Hidden=true would mean the entry is switched off, so a fresh entry leaves the key out.
    EXPECT_FALSE(g_key_file_has_key(kf, "Desktop Entry", "Hidden", nullptr));
    g_key_file_free(kf);
    EXPECT_TRUE(de::autostart_entry_enabled(entry));
}

TEST(DesktopEntry, EnabledUnlessHiddenOrSwitchedOff) {
    // Either key alone can switch the entry off: Hidden=true wins even when the other key says
    // true. A text without a [Desktop Entry] group counts as off, not as an error.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"[Desktop Entry]\nType=Application\nExec=x\n", true},
        {"[Desktop Entry]\nExec=x\nHidden=false\n", true},
        {"[Desktop Entry]\nExec=x\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nExec=x\nX-GNOME-Autostart-enabled=true\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=x\nHidden=maybe\n", true}, // unreadable flag: its default
        {"[Other]\nExec=x\n", false},
        {"", false},
        {"this is not a key file", false},
    };
    for (const auto& [text, enabled] : cases) {
        EXPECT_EQ(de::autostart_entry_enabled(text), enabled) << text;
    }
}

TEST(DesktopEntry, TheLoginEntryNamesTheInstalledProgramNeverADeletedOne) {
    // The files on this pretend disk: a path and the real path it resolves to.
    const std::map<std::string, std::string> files = {
        {"/usr/bin/lumra-fm", "/usr/lib/lumra-fm/lumra-fm"},
        {"/usr/lib/lumra-fm/lumra-fm", "/usr/lib/lumra-fm/lumra-fm"},
        {"/home/me/build/lumra-fm", "/home/me/build/lumra-fm"},
    };
    // Stands in for resolving links on a real disk. An empty string means that the path does not
    // exist, which is how login_executable learns that a program is gone.
    const auto real = [&files](const std::string& path) {
        const auto it = files.find(path);
        return it == files.end() ? std::string() : it->second;
    };
    struct Case {
        const char* name;
        std::string running; // what /proc/self/exe reads
        std::string installed;
        std::string expected; // or "ERR " + the error
    };
    // Linux appends " (deleted)" to what /proc/self/exe reads once the running file has been
    // removed or replaced. In the upgrade case the path without that suffix resolves to the same
    // file as /usr/bin/lumra-fm, so the installed name is expected. The build in /home/me resolves
    // to itself, a different file, and keeps its own path. The one in /opt is not on the pretend
    // disk at all, which gives the error.
    const Case cases[] = {
        {"runs from the package", "/usr/lib/lumra-fm/lumra-fm", "/usr/bin/lumra-fm",
         "/usr/bin/lumra-fm"},
        {"the package was upgraded while it ran", "/usr/lib/lumra-fm/lumra-fm (deleted)",
         "/usr/bin/lumra-fm", "/usr/bin/lumra-fm"},
        {"a build of its own", "/home/me/build/lumra-fm", "/usr/bin/lumra-fm",
         "/home/me/build/lumra-fm"},
        {"a build of its own, rebuilt while it ran", "/home/me/build/lumra-fm (deleted)",
         "/usr/bin/lumra-fm", "/home/me/build/lumra-fm"},
        {"no installed path known", "/home/me/build/lumra-fm", "", "/home/me/build/lumra-fm"},
        {"removed while it ran", "/opt/lumra/lumra-fm (deleted)", "/usr/bin/lumra-fm",
         "ERR cannot name this executable: /opt/lumra/lumra-fm is gone"},
    };
    for (const Case& c : cases) {
        const auto r = de::login_executable(c.running, c.installed, real);
        // Folds success and failure into one string; the prefix keeps an error from passing for a
        // path.
        EXPECT_EQ(r ? r.value() : "ERR " + r.error(), c.expected) << c.name;
    }
}

TEST(DesktopEntry, TheProgramAnEntryStartsIsReadBack) {
    // The last path really ends in " (deleted)" and must come back whole: that suffix has a
    // meaning only in what /proc/self/exe reads, not in an entry.
    for (const std::string& path :
         {std::string("/usr/bin/lumra-fm"), std::string("/tmp/we\"ird/$(x)/a\\b/100%/lumra-fm"),
          std::string("/tmp/a b (deleted)")}) {
        EXPECT_EQ(de::autostart_entry_program(de::autostart_entry(path, "Lumra FM", "x")), path);
    }
    // An entry without Exec and a text that is no key file both give an empty string, so a caller
    // cannot tell them apart by the result.
    EXPECT_EQ(de::autostart_entry_program("[Desktop Entry]\nType=Application\n"), "");
    EXPECT_EQ(de::autostart_entry_program("not a key file"), "");
}

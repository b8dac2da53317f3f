// The per-user folders and the start-at-login entry on disk, under the fresh XDG folders that
// main.cpp points GLib at.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "shell/desktop.hpp"
#include "test_env.hpp"

namespace fs = std::filesystem;
namespace shell = lumra::shell;

namespace {

// A file that cannot be opened reads as an empty string, so callers check for its existence
// themselves where that matters.
std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Follows the XDG_CONFIG_HOME that main() sets. It is a function and not a constant because g_home
// is filled in only once main() runs, after static objects have been initialised.
fs::path entry_path() {
    return fs::path(lumra::test::g_home) / "config/autostart/org.example.ShellTest.desktop";
}

// The permission bits, written in octal as people read them ("0700").
std::string mode_of(const fs::path& p) {
    // Zeroed first, so a failed stat gives "0000" along with the test failure, not leftover bytes.
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    char text[8];
    // The mask drops the file type bits, which st_mode holds as well: a folder's 040700 becomes
    // 0700.
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// Passed to g_spawn_sync as the child setup, which runs in the child between fork and exec. The
// mask survives the exec, and the test process keeps its own.
void set_umask(gpointer mask) {
    ::umask(static_cast<mode_t>(GPOINTER_TO_UINT(mask)));
}

} // namespace

// Runs this test program again as a child for each mask, with a new home each time, because a
// folder that already existed would keep its old mode and prove nothing.
TEST(DesktopFolders, TheUsersAloneWhateverTheUmask) {
    const std::string id = "org.example.ShellTest";
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_NE(self, nullptr);
    for (const mode_t mask : {00000, 00022, 00077}) {
        // to_string writes the mask in decimal, so 00022 gives umask-home-18 and 00077 gives
        // umask-home-63.
        const fs::path home = lumra::test::g_home + "/umask-home-" + std::to_string(mask);
        fs::create_directory(home);
        std::string home_env = "HOME=" + home.string();
        std::string path_env = "PATH=/usr/bin:/bin";
        // This is the child's whole environment. The XDG variables main() set are left out, so the
        // child falls back to the defaults under HOME.
        gchar* envp[] = {home_env.data(), path_env.data(), nullptr};
        gchar* argv[] = {self, const_cast<gchar*>("--print-folders"), nullptr};
        gint status = 0;
        GError* error = nullptr;
        ASSERT_TRUE(g_spawn_sync(nullptr, argv, envp, G_SPAWN_STDOUT_TO_DEV_NULL, set_umask,
                                 GUINT_TO_POINTER(mask), nullptr, nullptr, &status, &error))
            << (error ? error->message : "");
        // The child exits with 0 even when a folder could not be made, so this catches only a
        // crash or a failed start; the modes below show whether the folders exist.
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr));
        // The parents .local, .local/share and .cache are listed too, since the child has to make
        // them in an empty home and they must be just as private.
        for (const fs::path& folder :
             {home / ".local", home / ".local/share", home / ".local/share" / id,
              home / ".local/share" / id / "webkit", home / ".cache", home / ".cache" / id}) {
            EXPECT_EQ(mode_of(folder), "0700") << folder << ", umask " << mask;
        }
    }
    g_free(self);
}

TEST(DesktopFolders, NamedByTheIdentifierAndCreated) {
    const fs::path home(lumra::test::g_home);
    struct Case {
        const char* what;
        // A plain function pointer: the shell's functions fit it directly, and so does the lambda
        // below because it captures nothing.
        lumra::Result<fs::path> (*get)();
        fs::path expected;
    };
    const Case cases[] = {
        {"app data", shell::app_data_dir, home / "data/org.example.ShellTest"},
        {"web data",
         [] {
             // web_data_dir needs the app data folder as its argument, so that is fetched first
             // and its failure is passed on unchanged.
             auto data = shell::app_data_dir();
             return data ? lumra::Result<fs::path>::success(shell::web_data_dir(data.value()))
                         : data;
         },
         home / "data/org.example.ShellTest/webkit"},
        {"web cache", shell::web_cache_dir, home / "cache/org.example.ShellTest"},
    };
    for (const auto& c : cases) {
        auto r = c.get();
        ASSERT_TRUE(r.ok()) << c.what << ": " << r.error();
        EXPECT_EQ(r.value(), c.expected) << c.what;
        // The call must have made the folder, not only named it.
        EXPECT_TRUE(fs::is_directory(r.value())) << c.what;
        // Asking again is harmless and gives the same answer.
        auto again = c.get();
        ASSERT_TRUE(again.ok());
        EXPECT_EQ(again.value(), c.expected);
    }
}

TEST(DesktopFolders, FollowTheXdgRulesInEveryEnvironment) {
    const std::string home = lumra::test::g_home + "/child-home";
    const std::string xdg = lumra::test::g_home + "/child-xdg";
    struct Case {
        const char* what;
        std::vector<std::string> env; // besides HOME and PATH
        std::string expected;
    };
    const std::string id = "org.example.ShellTest";
    // Has to match what print_folders() in main.cpp prints, line for line and in the same order:
    // data, web, cache, config.
    const std::string defaults = "data " + home + "/.local/share/" + id + "\nweb " + home +
                                 "/.local/share/" + id + "/webkit\ncache " + home + "/.cache/" +
                                 id + "\nconfig " + home + "/.config\n";
    const std::vector<Case> cases = {
        {"absolute variables",
         {"XDG_DATA_HOME=" + xdg + "/d", "XDG_CACHE_HOME=" + xdg + "/c",
          "XDG_CONFIG_HOME=" + xdg + "/f"},
         "data " + xdg + "/d/" + id + "\nweb " + xdg + "/d/" + id + "/webkit\ncache " + xdg +
             "/c/" + id + "\nconfig " + xdg + "/f\n"},
        {"no variables", {}, defaults},
        {"empty variables", {"XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_CONFIG_HOME="}, defaults},
        {"relative variables are ignored",
         {"XDG_DATA_HOME=rel/d", "XDG_CACHE_HOME=./c", "XDG_CONFIG_HOME=f"},
         defaults},
    };
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_NE(self, nullptr);
    for (const auto& c : cases) {
        std::vector<std::string> env = {"HOME=" + home, "PATH=/usr/bin:/bin"};
        // The list must be complete before pointers into its strings are taken below, since
        // growing the vector may move them.
        env.insert(env.end(), c.env.begin(), c.env.end());
        std::vector<gchar*> envp;
        for (auto& e : env)
            envp.push_back(e.data());
        // The environment array ends at a null pointer, as execve expects.
        envp.push_back(nullptr);
        gchar* argv[] = {self, const_cast<gchar*>("--print-folders"), nullptr};
        gchar* out = nullptr;
        gint status = 0;
        GError* error = nullptr;
        ASSERT_TRUE(g_spawn_sync(nullptr, argv, envp.data(), G_SPAWN_DEFAULT, nullptr, nullptr,
                                 &out, nullptr, &status, &error))
            << (error ? error->message : "");
        // The whole output is compared, so an error line in place of a folder shows up in the
        // message.
        EXPECT_EQ(std::string(out), c.expected) << c.what;
        EXPECT_TRUE(g_spawn_check_wait_status(status, nullptr)) << c.what;
        g_free(out);
    }
    g_free(self);
    // The folders were made where they were named.
    EXPECT_TRUE(fs::is_directory(home + "/.local/share/" + id + "/webkit"));
    // Three of the four cases use the default folders; the one with absolute variables puts its
    // own under child-xdg.
    EXPECT_TRUE(fs::is_directory(home + "/.cache/" + id));
}

TEST(Autostart, EnableWritesTheEntryDisableRemovesIt) {
    // Starts from a known state, whatever an earlier test left behind.
    ASSERT_TRUE(shell::autostart_disable().ok());
    auto before = shell::autostart_is_enabled();
    ASSERT_TRUE(before.ok()) << before.error();
    EXPECT_FALSE(before.value());

    auto enabled = shell::autostart_enable();
    ASSERT_TRUE(enabled.ok()) << enabled.error();
    ASSERT_TRUE(fs::exists(entry_path()));
    const std::string text = read_file(entry_path());
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    ASSERT_NE(self, nullptr);
    // A build folder's path needs no quoting, so the line is the path as it is; the quoting
    // itself has its own table of cases.
    const std::string exe(self);
    g_free(self);
    // Guards the comparison below: from a build path with a space or a percent sign, the Exec line
    // would be quoted or doubled and would not match.
    ASSERT_EQ(exe.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                    "0123456789/._-"),
              std::string::npos)
        << exe;
    // The newlines on both sides make sure that this is a whole line, with nothing after --hidden.
    EXPECT_NE(text.find("\nExec=" + exe + " --hidden\n"), std::string::npos) << text;
    // The name and the icon come from the identity that main.cpp defines for the tests.
    EXPECT_NE(text.find("Name=Shell Test\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Icon=org.example.ShellTest\n"), std::string::npos) << text;
    auto now = shell::autostart_is_enabled();
    ASSERT_TRUE(now.ok());
    EXPECT_TRUE(now.value());
    // Enabling twice leaves one entry, still enabled, and no temporary files behind.
    ASSERT_TRUE(shell::autostart_enable().ok());
    // Counts whatever is in the folder, so a leftover temporary file would make it two.
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(entry_path().parent_path())) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1u);

    ASSERT_TRUE(shell::autostart_disable().ok());
    EXPECT_FALSE(fs::exists(entry_path()));
    // A missing entry is a valid answer, off, and not an error.
    EXPECT_FALSE(shell::autostart_is_enabled().value());
    // Disabling when there is nothing to remove is fine.
    EXPECT_TRUE(shell::autostart_disable().ok());
}

TEST(Autostart, TheEntryIsReadOnlyToOthersWhateverTheUmask) {
    for (const mode_t mask : {00000, 00002, 00022, 00077}) {
        // Removing the entry makes the first write below create the file, so its mode cannot come
        // from the round before.
        ASSERT_TRUE(shell::autostart_disable().ok());
        // The umask belongs to the whole process, so it is put back before the assertions, which
        // may leave the test early.
        const mode_t old = ::umask(mask);
        const auto created = shell::autostart_enable();
        const std::string first = mode_of(entry_path());
        // The second write finds an entry in place and must leave the same mode as the first.
        const auto written_again = shell::autostart_enable();
        ::umask(old);
        ASSERT_TRUE(created.ok()) << created.error();
        ASSERT_TRUE(written_again.ok()) << written_again.error();
        // The expected mode is 0644 less the mask: 00077 leaves 0600, and the other masks take
        // nothing away from it. A file created with a plain 0666 would show as 0666 under mask 0
        // and as 0664 under 00002.
        EXPECT_EQ(first, mask == 00077 ? "0600" : "0644") << "umask " << mask;
        EXPECT_EQ(mode_of(entry_path()), first) << "umask " << mask;
    }
    ASSERT_TRUE(shell::autostart_disable().ok());
}

TEST(Autostart, EntriesTheListenerSwitchedOffElsewhereReadAsOff) {
    // The entry is written by hand below, so its folder has to exist even if no test has enabled
    // autostart yet.
    fs::create_directories(entry_path().parent_path());
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nType=Application\nExec=/x --hidden\nHidden=true\n", false},
        {"[Desktop Entry]\nType=Application\nExec=/x --hidden\nX-GNOME-Autostart-enabled=false\n",
         false},
        {"[Desktop Entry]\nType=Application\nExec=/x --hidden\n", true},
        {"garbage", false},
    };
    for (const auto& [text, expected] : cases) {
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the next line reads it.
        std::ofstream(entry_path(), std::ios::trunc) << text;
        auto r = shell::autostart_is_enabled();
        // Even the garbage text must give an answer, off, and not an error.
        ASSERT_TRUE(r.ok()) << r.error();
        EXPECT_EQ(r.value(), expected) << text;
    }
    // Enabling repairs a switched-off or broken entry.
    ASSERT_TRUE(shell::autostart_enable().ok());
    EXPECT_TRUE(shell::autostart_is_enabled().value());
    ASSERT_TRUE(shell::autostart_disable().ok());
}

TEST(Autostart, FailuresAreReportedNotSwallowed) {
    // A file where the autostart folder belongs: nothing can be written, removed or read there.
    const fs::path dir = entry_path().parent_path();
    // Earlier tests may have left the autostart folder here, and a file cannot take its place
    // until it is gone.
    fs::remove_all(dir);
    std::ofstream(dir) << "not a folder";
    auto enabled = shell::autostart_enable();
    auto disabled = shell::autostart_disable();
    auto query = shell::autostart_is_enabled();
    // The obstacle is removed before the results are checked, so later tests can create the folder
    // again.
    fs::remove(dir);
    EXPECT_FALSE(enabled.ok());
    // Unlike a missing entry, which can be disabled without complaint, a path that leads through a
    // file is an error.
    EXPECT_FALSE(disabled.ok());
    EXPECT_FALSE(query.ok());
    // The message is read only from a result that did fail.
    if (!enabled.ok()) {
        EXPECT_FALSE(enabled.error().empty());
    }
}

TEST(Autostart, AFolderInTheEntrysPlaceIsAnErrorNotAnAnswer) {
    // Also makes the autostart folder itself, if it is not there.
    fs::create_directories(entry_path()); // a directory where the file should be
    auto r = shell::autostart_is_enabled();
    EXPECT_FALSE(r.ok());
    EXPECT_FALSE(shell::autostart_enable().ok());
    // Removes only an empty directory, which this one still is when the refused write has put
    // nothing in it.
    fs::remove(entry_path());
}

TEST(Opener, RefusesOtherSchemesBeforeAnythingStarts) {
    for (const char* url :
         {"file:///etc/passwd", "javascript:alert(1)", "", "lumra://localhost/"}) {
        auto s = shell::open_external(url);
        ASSERT_FALSE(s.ok()) << url;
        // The wording tells a refusal by scheme from a failure to start a program, which would
        // also make the result not ok.
        EXPECT_NE(s.error().find("refused"), std::string::npos) << s.error();
    }
}

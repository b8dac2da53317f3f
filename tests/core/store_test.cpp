/*
 * Tests the settings store, a map of strings kept in memory and mirrored in one JSON file. Tables
 * of cases drive the parsing, the escaping and the sweeping up of leftovers; the other tests take
 * a store through load, set, remove and a second load in a temporary folder. The failure tests
 * block a save with a folder in the file's place, a file size limit or a read-only folder, and
 * expect memory to keep the change. Limits and dropped rights apply to a whole process, so these
 * tests set them in forked children.
 */
#include "core/store.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support.hpp"

namespace lumra {
namespace {

using test::folder_entries;
using test::read_file;
using test::TempDir;
using test::write_file;

// ---- load rules: a table of file contents -------------------------------------------------

struct LoadCase {
    // Becomes part of the test's name, so it must be unique and hold letters, digits and
    // underscores only.
    const char* name;
    // A std::string and not a pointer, as one content has zero bytes in it and is built with its
    // length of 8.
    std::string content;
    std::optional<Store::Map> expected; // nothing: rejected, the store starts empty
};

// The name alone: a content may be 200,000 brackets long or hold raw bytes.
void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

// A depth of 2 gives {"a":[[]]}. The brackets balance, so the text is valid JSON and has to be
// refused for the type of its value, without running out of stack on the way.
std::string deep_nesting(std::size_t depth) {
    return "{\"a\":" + std::string(depth, '[') + std::string(depth, ']') + "}";
}

// Inside a function the table is built at the first call, whatever the order in which static
// objects are set up when the suite is registered.
const std::vector<LoadCase>& load_cases() {
    static const std::vector<LoadCase> cases = {
        {"empty_object", "{}", Store::Map{}},
        {"one_entry", R"({"a":"1"})", Store::Map{{"a", "1"}}},
        {"as_written", "{\n  \"a\": \"1\",\n  \"b\": \"2\"\n}", Store::Map{{"a", "1"}, {"b", "2"}}},
        {"white_space_around", " \n\t\r{\"a\":\"1\"} \n\t", Store::Map{{"a", "1"}}},
        {"escapes", R"({"q\"k":"l\nb \\ \u00e9 \" \/"})",
         Store::Map{{"q\"k", "l\nb \\ \xC3\xA9 \" /"}}},
        {"empty_key_and_value", R"({"":""})", Store::Map{{"", ""}}},
        {"later_duplicate_wins", R"({"a":"1","a":"2"})", Store::Map{{"a", "2"}}},
        {"non_ascii", "{\"\xE5\x90\x8D\":\"\xF0\x9F\x8E\xB5\"}",
         Store::Map{{"\xE5\x90\x8D", "\xF0\x9F\x8E\xB5"}}},
        {"empty_file", "", std::nullopt},
        {"only_space", "   \n", std::nullopt},
        {"number_value", R"({"a":"1","b":2})", std::nullopt},
        {"null_value", R"({"a":null})", std::nullopt},
        {"bool_value", R"({"a":true})", std::nullopt},
        {"object_value", R"({"a":{"b":"c"}})", std::nullopt},
        {"array_value", R"({"a":["b"]})", std::nullopt},
        {"top_level_array", R"(["a","b"])", std::nullopt},
        {"top_level_string", R"("a")", std::nullopt},
        {"top_level_null", "null", std::nullopt},
        {"trailing_text", R"({"a":"1"} x)", std::nullopt},
        {"second_object", R"({"a":"1"}{"b":"2"})", std::nullopt},
        {"trailing_comma", R"({"a":"1",})", std::nullopt},
        {"comment", "{\"a\":\"1\"} // note", std::nullopt},
        {"unterminated", R"({"a":"1")", std::nullopt},
        {"byte_order_mark", "\xEF\xBB\xBF{\"a\":\"1\"}", std::nullopt},
        {"invalid_utf8_in_value", "{\"a\":\"\xFF\"}", std::nullopt},
        {"overlong_utf8", "{\"a\":\"\xC0\xAF\"}", std::nullopt},
        {"lone_surrogate_escape", R"({"a":"\ud800"})", std::nullopt},
        {"raw_control_character", "{\"a\":\"x\x01y\"}", std::nullopt},
        {"binary", std::string("\x00\x01\x02\xFE\xFF{}\x00", 8), std::nullopt},
        {"deeply_nested_value", deep_nesting(200000), std::nullopt},
        {"deeply_nested_top", std::string(200000, '['), std::nullopt},
    };
    return cases;
}

class StoreLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(StoreLoad, ReadsOnlyAnObjectOfStringsAndLeavesTheFileAlone) {
    const auto& c = GetParam();
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    write_file(file, c.content);
    // Taken before the load, because rewriting the file with the same text would not show in its
    // content.
    const auto before = std::filesystem::last_write_time(file);

    // The parser is tried directly first, so a failure here can be told from one in the file
    // handling of load.
    EXPECT_EQ(Store::parse(c.content), c.expected);
    Store store = Store::load(file);

    EXPECT_EQ(read_file(file), c.content) << "the file must not be written at load";
    EXPECT_EQ(std::filesystem::last_write_time(file), before);
    // The folder must hold the file and nothing else, so load leaves no backup or temporary file.
    EXPECT_EQ(folder_entries(dir.path()).size(), 1u);

    // The whole map in memory, seen through the next rewrite: nothing of a rejected file
    // may survive, nothing of an accepted one may be lost.
    store.set("probe", "x");
    const auto written = Store::parse(read_file(file));
    ASSERT_TRUE(written.has_value());
    // For a rejected file the probe must be the only entry; for {"a":"1"} the rewrite must hold
    // both a and probe.
    Store::Map expected = c.expected.value_or(Store::Map{});
    expected.insert_or_assign("probe", "x");
    EXPECT_EQ(*written, expected);
}

INSTANTIATE_TEST_SUITE_P(Contents, StoreLoad, ::testing::ValuesIn(load_cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreLoadFile, MissingFileGivesEmptyStoreAndCreatesTheFolderOnly) {
    TempDir dir;
    // Two levels are missing, so creating just the last folder would not be enough.
    const auto folder = dir.path() / "data" / "org.lumrafm.fm.desktop";
    const auto file = folder / "lumrafm-storage.json";

    Store store = Store::load(file);

    EXPECT_FALSE(store.get("anything").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // Loading makes the folder; the file itself waits for the first change.
    EXPECT_FALSE(std::filesystem::exists(file));

    store.set("k", "v");
    EXPECT_EQ(read_file(file), "{\n  \"k\": \"v\"\n}");
}

// The permission bits, written in octal as people read them ("0700").
std::string mode_of(const std::filesystem::path& p) {
    // Zeroed, so after a failed stat the function still returns a defined text, "0000".
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    // The mask 07777 drops the file type bits and leaves at most four octal digits, so a folder's
    // 040700 becomes "0700" and fits with room to spare.
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return text;
}

// Sets the process's umask for the life of the object.
class Umask {
public:
    // umask() sets the new mask and returns the old one, so one call is enough to remember what
    // the destructor puts back.
    explicit Umask(mode_t mask) : m_old(::umask(mask)) {}
    ~Umask() { ::umask(m_old); }
    // A copy would put the old mask back a second time, perhaps in the middle of another object's
    // life.
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t m_old;
};

TEST(StoreLoadFile, FoldersAndFileAreTheUsersAloneWhateverTheUmask) {
    // The masks run from one that removes nothing to 00277, which takes even the owner's right to
    // write: a folder asked for with 0700 would come out as 0500. The modes must therefore not
    // depend on the mask.
    for (const mode_t mask : {00000, 00002, 00022, 00077, 00277}) {
        TempDir dir;
        const auto data = dir.path() / "data";
        const auto folder = data / "org.lumrafm.fm.desktop";
        const auto file = folder / "lumrafm-storage.json";
        {
            // Ends with the block, so the mask is in force for the load and the writes but not for
            // the checks or for cleaning up.
            Umask umask(mask);
            Store store = Store::load(file);
            store.set("k", "v");
            // The second change replaces an existing file, and the replacement has to be 0600 as
            // well.
            store.set("k", "w");
        }
        EXPECT_EQ(mode_of(data), "0700") << "umask " << mask;
        EXPECT_EQ(mode_of(folder), "0700") << "umask " << mask;
        EXPECT_EQ(mode_of(file), "0600") << "umask " << mask;
        EXPECT_EQ(read_file(file), "{\n  \"k\": \"w\"\n}");
    }
}

TEST(StoreLoadFile, AFolderAnEarlierRunLeftOpenIsClosedAndItsParentLeftAlone) {
    TempDir dir;
    const auto folder = dir.path() / "org.lumrafm.fm.desktop";
    std::filesystem::create_directory(folder);
    // Set with chmod, because the mode a new folder gets depends on the umask of whoever runs the
    // tests.
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    Store store = Store::load(folder / "lumrafm-storage.json");
    EXPECT_EQ(mode_of(folder), "0700");
    // The parent was there before and may be shared with other programs, so load must not tighten
    // it.
    EXPECT_EQ(mode_of(dir.path()), "0755");
}

TEST(StoreLoadFile, UnreadableFileGivesEmptyStoreAndIsLeftAlone) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    std::filesystem::create_directory(file); // a folder where the file should be
    // With something inside, the folder cannot be removed by a plain rmdir, and any loss would
    // show in the last check.
    write_file(file / "inside", "x");

    Store store = Store::load(file);

    EXPECT_FALSE(store.get("inside").has_value());
    EXPECT_TRUE(std::filesystem::is_directory(file));
    EXPECT_EQ(read_file(file / "inside"), "x");
}

TEST(StoreLoadFile, HugeFileOfGarbageGivesEmptyStore) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    const std::string garbage(32 * 1024 * 1024, 'x');
    write_file(file, garbage);

    Store store = Store::load(file);

    EXPECT_FALSE(store.get("x").has_value());
    // Comparing the size shows that the file was neither cut nor replaced, without reading 32 MiB
    // back.
    EXPECT_EQ(std::filesystem::file_size(file), garbage.size());
}

TEST(StoreLoadFile, NumberValueStartsEmptyAndFirstChangeReplacesTheFile) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    write_file(file, R"({"keep":"1","n":2})");

    Store store = Store::load(file);
    // "keep" has a proper string value, but it stands in the same file as the number and goes with
    // it.
    EXPECT_FALSE(store.get("keep").has_value());
    EXPECT_FALSE(store.get("n").has_value());

    // From here on the old entries are gone from the disk too, since a rewrite puts down what is
    // in memory and nothing else.
    store.set("new", "x");
    EXPECT_EQ(read_file(file), "{\n  \"new\": \"x\"\n}");
}

// ---- file format --------------------------------------------------------------------------

struct EscapeCase {
    const char* name;
    std::string value;
    std::string written; // the value as it appears in the file, quotes included
};

// Values here hold control characters and broken UTF-8, so the name is printed instead.
void PrintTo(const EscapeCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreFormat : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(StoreFormat, WritesStringsWithTheRequiredEscapesOnly) {
    const auto& c = GetParam();
    // Each text is tried as a value and then as a key, as both must be escaped alike: a"b is
    // written as "a\"b" in either place.
    EXPECT_EQ(Store::serialize({{"k", c.value}}), "{\n  \"k\": " + c.written + "\n}");
    EXPECT_EQ(Store::serialize({{c.value, "v"}}), "{\n  " + c.written + ": \"v\"\n}");
}

INSTANTIATE_TEST_SUITE_P(
    Values, StoreFormat,
    ::testing::Values(EscapeCase{"plain", "abc", R"("abc")"}, EscapeCase{"empty", "", R"("")"},
                      EscapeCase{"quote", "a\"b", R"("a\"b")"},
                      EscapeCase{"backslash", "a\\b", R"("a\\b")"},
                      EscapeCase{"line_break", "a\nb", R"("a\nb")"},
                      EscapeCase{"tab_and_return", "\t\r", R"("\t\r")"},
                      EscapeCase{"backspace_formfeed", "\b\f", R"("\b\f")"},
                      EscapeCase{"other_control", std::string("\x01\x1f\x00", 3),
                                 R"("\u0001\u001f\u0000")"},
                      EscapeCase{"delete_as_is", "\x7f", "\"\x7f\""},
                      EscapeCase{"slash_as_is", "a/b", R"("a/b")"},
                      EscapeCase{"non_ascii_as_is", "\xC3\xA9\xE2\x80\x94\xF0\x9F\x8E\xB5",
                                 "\"\xC3\xA9\xE2\x80\x94\xF0\x9F\x8E\xB5\""},
                      EscapeCase{"invalid_utf8_replaced", "a\xFFz", "\"a\xEF\xBF\xBDz\""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreFormatLayout, EmptyIsTwoCharactersAndEntriesAreOneALine) {
    EXPECT_EQ(Store::serialize({}), "{}");
    EXPECT_EQ(Store::serialize({{"key", "value"}}), "{\n  \"key\": \"value\"\n}");

    const std::string two = Store::serialize({{"a", "1"}, {"b", "2"}});
    // The map promises no order of entries, so both orders are right and a test must not rely on
    // one.
    const bool ab = two == "{\n  \"a\": \"1\",\n  \"b\": \"2\"\n}";
    const bool ba = two == "{\n  \"b\": \"2\",\n  \"a\": \"1\"\n}";
    EXPECT_TRUE(ab || ba) << two;
}

TEST(StoreFormatLayout, AnyMapSurvivesSerializeAndParse) {
    Store::Map map;
    for (int i = 0; i < 300; ++i) {
        std::string key = "key " + std::to_string(i);
        // Lengths run from 0 to 299. For i = 5 the value is "fffff", then the character 5, a
        // quote, a backslash and a two-byte letter.
        std::string value(static_cast<std::size_t>(i), static_cast<char>('a' + i % 26));
        // The count of 1 matters: i % 32 is zero for some values, and a zero byte would end a C
        // string.
        value += std::string(1, static_cast<char>(i % 32)) + "\"\\\xC3\xA9";
        map.emplace(std::move(key), std::move(value));
    }
    EXPECT_EQ(Store::parse(Store::serialize(map)), map);
}

// ---- set, remove, get and the rewrite -----------------------------------------------------

TEST(StoreChanges, SetRemoveAndReloadKeepFileAndMemoryInStep) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    Store store = Store::load(file);

    store.set("only", "1");
    EXPECT_EQ(read_file(file), "{\n  \"only\": \"1\"\n}");

    store.set("only", "2");
    EXPECT_EQ(store.get("only"), "2");
    EXPECT_EQ(read_file(file), "{\n  \"only\": \"2\"\n}");

    // An empty value is an entry like others; get must return it as present, unlike the absent key
    // two lines on.
    store.set("empty", "");
    EXPECT_EQ(store.get("empty"), std::string());
    EXPECT_FALSE(store.get("never").has_value());

    store.remove("empty");
    store.remove("only");
    EXPECT_FALSE(store.get("only").has_value());
    // Removing the last entry leaves a file with an empty object, not a missing file.
    EXPECT_EQ(read_file(file), "{}");
}

TEST(StoreChanges, RemovingAnAbsentKeyStillRewritesTheFile) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    Store store = Store::load(file);
    store.set("a", "1");
    // A foreign text makes a rewrite visible; without it the file would look the same whether or
    // not remove had written.
    write_file(file, "changed by another program");

    store.remove("not there");

    // The whole map comes from memory, so what another program wrote is replaced and not merged.
    EXPECT_EQ(read_file(file), "{\n  \"a\": \"1\"\n}");
}

TEST(StoreChanges, AwkwardValuesReadBackUnchangedAfterARestart) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    // The last value looks like JSON itself and has to come back as the same string, not as an
    // object. The one with control characters is given its length, as it begins with a zero byte.
    const Store::Map values = {
        {"quote", "say \"hi\""},
        {"backslash", "C:\\path\\to"},
        {"line break", "one\ntwo\r\nthree"},
        {"non-ASCII \xE2\x80\x94", "Lumra FM \xE2\x80\x94 \xE0\xB6\xBD \xF0\x9F\x8E\xB5"},
        {"controls", std::string("\x00\x01\x1f\x7f", 4)},
        {"", "empty key"},
        {"json text", R"({"isPlaying":true,"volume":0.8})"},
    };
    {
        // The first store is gone before the second loads, so what the second returns can only
        // come from the file.
        Store store = Store::load(file);
        for (const auto& [k, v] : values) {
            store.set(k, v);
        }
    }
    Store again = Store::load(file);
    for (const auto& [k, v] : values) {
        EXPECT_EQ(again.get(k), v) << "key " << k;
    }
}

TEST(StoreChanges, ConcurrentChangesAllReachTheFile) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    Store store = Store::load(file);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run; the store is
        // shared by reference and outlives them, as they are joined below.
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 50; ++i) {
                // The keys differ between threads, so no change overwrites another: 4 times 50
                // must give 200 entries. A missing one would mean that an older state of the map
                // was saved over a newer one.
                store.set("t" + std::to_string(t) + "-" + std::to_string(i), std::to_string(i));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    const auto on_disk = Store::parse(read_file(file));
    ASSERT_TRUE(on_disk.has_value());
    EXPECT_EQ(on_disk->size(), 200u);
    EXPECT_EQ(on_disk->at("t3-49"), "49");
    // Rewrites that overlap must not leave a temporary file behind either.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"lumrafm-storage.json"});
}

TEST(StoreRewrite, LeavesNoTemporaryFileBehind) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    Store store = Store::load(file);
    // Twenty changes and one removal make 21 rewrites, each a chance to leave something behind.
    for (int i = 0; i < 20; ++i) {
        store.set("k" + std::to_string(i), std::string(1000, 'v'));
    }
    store.remove("k0");
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"lumrafm-storage.json"});
}

// ---- load sweeps what killed rewrites left: a table of neighbours of the store file ------

struct NeighbourCase {
    const char* name;
    std::string entry; // a regular file beside lumrafm-storage.json
    // Whether load is to delete the entry.
    bool removed;
};

void PrintTo(const NeighbourCase& c, std::ostream* os) {
    *os << c.name;
}

class StoreLoadSweep : public ::testing::TestWithParam<NeighbourCase> {};

TEST_P(StoreLoadSweep, RemovesOnlyItsOwnTemporariesAndKeepsTheEntries) {
    const auto& c = GetParam();
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    write_file(file, R"({"a":"1"})");
    // The text is the same broken half in each case, so nothing but the name can decide what
    // happens to the entry.
    write_file(dir.path() / c.entry, "{\n  \"a\": \"half");

    Store store = Store::load(file);

    EXPECT_EQ(std::filesystem::exists(dir.path() / c.entry), !c.removed);
    EXPECT_EQ(store.get("a"), "1");
    // Sweeping must not touch the store's own file, not even to write the same entry in another
    // layout.
    EXPECT_EQ(read_file(file), R"({"a":"1"})");
}

// To be swept, a name must be the store file's full name, a dot and exactly six letters or digits,
// the form mkstemp gives. Five or seven characters, a "-" among them, or another file's name in
// front keeps the entry.
INSTANTIATE_TEST_SUITE_P(
    Neighbours, StoreLoadSweep,
    ::testing::Values(NeighbourCase{"mkstemp_temporary", "lumrafm-storage.json.a1B2c3", true},
                      NeighbourCase{"all_digits", "lumrafm-storage.json.000000", true},
                      NeighbourCase{"five_characters", "lumrafm-storage.json.a1B2c", false},
                      NeighbourCase{"seven_characters", "lumrafm-storage.json.a1B2c3d", false},
                      NeighbourCase{"punctuation_in_suffix", "lumrafm-storage.json.a1-2c3", false},
                      NeighbourCase{"backup_copy", "lumrafm-storage.json.bak", false},
                      NeighbourCase{"other_file_temporary", "other.json.a1B2c3", false},
                      NeighbourCase{"prefix_of_the_name", "lumrafm-storage.a1B2c3", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoreLoadSweepFolder, LeavesFoldersAndLinksOfTheSameNameAlone) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    const auto outside = dir.path() / "outside";
    std::filesystem::create_directory(outside);
    write_file(outside / "kept", "x");
    // "Folder" and "Linked" have six letters, so by name both would be swept; what spares them is
    // that they are not regular files.
    std::filesystem::create_directory(dir.path() / "lumrafm-storage.json.Folder");
    std::filesystem::create_symlink(outside / "kept", dir.path() / "lumrafm-storage.json.Linked");
    // As many as a month of killed writes could leave, named the way the store names them.
    for (int i = 0; i < 50; ++i) {
        // mkstemp writes the chosen name over the six X in place, so each round needs a fresh,
        // writable copy.
        std::string tmpl = file.string() + ".XXXXXX";
        const int fd = ::mkstemp(tmpl.data());
        ASSERT_GE(fd, 0);
        ::close(fd);
    }
    // 50 temporaries and the outside folder, the folder and the link; the store file itself does
    // not exist yet.
    ASSERT_EQ(folder_entries(dir.path()).size(), 53u);

    Store store = Store::load(file);

    auto left = folder_entries(dir.path());
    // A folder lists its entries in no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"lumrafm-storage.json.Folder",
                                              "lumrafm-storage.json.Linked", "outside"}));
    // Shows that the link was not followed to its target.
    EXPECT_EQ(read_file(outside / "kept"), "x");
}

TEST(StoreRewrite, FailedRewriteKeepsMemoryRemovesItsTemporaryAndTheNextCatchesUp) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    // Loaded while the place is still free, so the failure comes from the rewrite and not from the
    // load.
    Store store = Store::load(file);
    // A non-empty folder in the file's place makes the final rename fail.
    std::filesystem::create_directory(file);
    write_file(file / "blocker", "");

    store.set("a", "1");

    EXPECT_EQ(store.get("a"), "1");
    // The one name left is the folder that blocks the way; the temporary file is gone although the
    // rename failed.
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"lumrafm-storage.json"});
    EXPECT_TRUE(std::filesystem::is_directory(file));

    std::filesystem::remove_all(file);
    // Setting b saves the whole map, and so a reaches the file with it.
    store.set("b", "2");
    EXPECT_EQ(Store::parse(read_file(file)), (Store::Map{{"a", "1"}, {"b", "2"}}));
}

TEST(StoreRewrite, ReplacesTheFileInsteadOfWritingIntoIt) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    const auto snapshot = dir.path() / "snapshot";
    Store store = Store::load(file);
    store.set("v", "old");
    // A second name for the same file on disk: writing into the file would change the snapshot
    // too, while a rename over it leaves the snapshot with the old text.
    std::filesystem::create_hard_link(file, snapshot);

    store.set("v", "new");

    // The old file lives on under its other name: the new text went to a new file.
    EXPECT_EQ(read_file(snapshot), "{\n  \"v\": \"old\"\n}");
    EXPECT_EQ(read_file(file), "{\n  \"v\": \"new\"\n}");
}

TEST(StoreRewrite, WriteFailingPartWayLeavesTheOldFileWholeAndNoTemporary) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    {
        Store store = Store::load(file);
        store.set("v", "old");
    }
    const std::string old_text = read_file(file);

    // In a child whose files may not grow past 4 KiB, a 100 KB rewrite fails part-way, as
    // it would when the disk fills up or the process dies while writing.
    const pid_t pid = ::fork();
    // The child must leave through _exit; returning would run the rest of the tests a second time.
    // It answers with an exit status, since a failed expectation in it would not reach the parent.
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // With SIGXFSZ ignored, a write past the limit returns an error instead of killing the
        // process, so the store's own handling is put to the test.
        const rlimit limit{4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            ::_exit(10);
        }
        Store store = Store::load(file);
        store.set("v", std::string(100000, 'n'));
        ::_exit(store.get("v") == std::string(100000, 'n') ? 0 : 11);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);

    // Checked first, because the exit status means nothing for a child ended by a signal.
    ASSERT_TRUE(WIFEXITED(status));
    // 10 means that the limit could not be set, 11 that the change was lost from memory.
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the change must stay in memory";
    EXPECT_EQ(read_file(file), old_text);
    EXPECT_EQ(folder_entries(dir.path()), std::vector<std::string>{"lumrafm-storage.json"});
}

// Runs `body` in a child process without root's right to write anywhere; returns its exit
// status (0 on success, the failed check's number otherwise).
int run_unprivileged(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Does nothing unless the tests run as root. The group goes first, because after setuid
        // the process no longer has the right to change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(100);
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // 100 and 101 stand for a child that kept its rights or was killed; a body should return
    // smaller numbers to be told apart from them.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST(StoreRewrite, ReadOnlyFolderKeepsMemoryAndTheOldFileIntact) {
    TempDir dir;
    const auto folder = dir.path() / "store";
    const auto file = folder / "lumrafm-storage.json";
    std::filesystem::create_directory(folder);
    const std::string old_text = "{\n  \"old\": \"1\"\n}";
    write_file(file, old_text);
    // Readable by anyone, writable by no one (the child runs as an unprivileged user).
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                                 std::filesystem::perms::group_exec |
                                                 std::filesystem::perms::others_exec);
    ::chmod(folder.c_str(), 0555);
    ::chmod(file.c_str(), 0644);

    // The child works on its own copy of the parent's memory, so the exit status and the files are
    // all that comes back.
    const int status = run_unprivileged([&file] {
        Store store = Store::load(file);
        if (store.get("old") != "1") {
            return 1;
        }
        // Saving needs a new file beside the old one, which the folder's mode 0555 refuses.
        store.set("new", "2");
        if (store.get("new") != "2" || store.get("old") != "1") {
            return 2;
        }
        // A removal has to hold in memory as well when it cannot be saved.
        store.remove("old");
        if (store.get("old").has_value() || store.get("new") != "2") {
            return 3;
        }
        return 0;
    });

    EXPECT_EQ(status, 0);
    EXPECT_EQ(read_file(file), old_text);
    // Checked before the folder gets its write permission back, which is needed to delete what is
    // in it.
    EXPECT_EQ(folder_entries(folder), std::vector<std::string>{"lumrafm-storage.json"});
    ::chmod(folder.c_str(), 0755);
}

TEST(StoreReport, AFailingSaveIsToldOnceWithItsReasonAndItsRecoveryToo) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    std::vector<std::string> lines;
    // The view is copied into the list at once. The list is declared before the store, which may
    // call back for as long as it lives.
    Store store = Store::load(file, [&lines](std::string_view line) { lines.emplace_back(line); });
    store.set("a", "1");
    // A save that works says nothing.
    EXPECT_TRUE(lines.empty());
    // A non-empty folder in the file's place: every rename over it fails.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    write_file(file / "blocker", "");

    // Three changes in a row fail, two sets and a removal, and together they may give one line.
    store.set("b", "2");
    store.set("c", "3");
    store.remove("a");

    ASSERT_EQ(lines.size(), 1u) << "once, not at every change";
    // The reason ends with the system's own words for the error, here expected in English.
    EXPECT_EQ(lines[0], "lumra: cannot save the settings to " + file.string() +
                            " (cannot rename the temporary file over it: Is a directory); they "
                            "are kept in memory and saved with the next change");
    EXPECT_EQ(store.get("c"), "3");

    std::filesystem::remove_all(file);
    store.set("d", "4");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "lumra: the settings are saved to " + file.string() + " again");
    // a was removed while saving failed, and that shows in the file as well: the save that works
    // writes b, c and d.
    EXPECT_EQ(Store::parse(read_file(file)), (Store::Map{{"b", "2"}, {"c", "3"}, {"d", "4"}}));
}

TEST(StoreReport, AReadOnlyFolderAndAFullDiskAreToldWithTheirReason) {
    struct Case {
        const char* name;
        bool read_only;    // the folder: no one may write in it (the child is unprivileged)
        bool size_limited; // files may not grow past 4 KiB, as on a full disk
        std::string reason;
    };
    const Case cases[] = {
        {"read-only folder", true, false,
         "cannot create a temporary file beside it: Permission denied"},
        {"full disk", false, true, "cannot write the temporary file: File too large"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const auto folder = dir.path() / "store";
        const auto file = folder / "lumrafm-storage.json";
        std::filesystem::create_directory(folder);
        // Others get the right to pass through this folder but not to list it, which is enough for
        // a child without root's rights to reach the store by its path. For the size case the
        // store's folder is open to all, so that creating the temporary file works and writing it
        // fails.
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all |
                                                     std::filesystem::perms::group_exec |
                                                     std::filesystem::perms::others_exec);
        ::chmod(folder.c_str(), c.read_only ? 0555 : 0777);
        // Built before the fork, so the child has its own copy to compare with.
        const std::string expected = "lumra: cannot save the settings to " + file.string() + " (" +
                                     c.reason +
                                     "); they are kept in memory and saved with the next change";
        const int status = run_unprivileged([&] {
            // Set in the child, where it ends with the process; in the parent it would also bind
            // the cases that follow.
            if (c.size_limited) {
                ::signal(SIGXFSZ, SIG_IGN);
                const rlimit limit{4096, 4096};
                if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
                    return 10;
            }
            std::vector<std::string> lines;
            Store store =
                Store::load(file, [&lines](std::string_view line) { lines.emplace_back(line); });
            // 10,000 bytes are well past the limit of 4,096, so the write fails part-way.
            store.set("volume", std::string(10000, '7'));
            // The second value is short, but the whole map is written again, so this save fails
            // too and must not be reported a second time.
            store.set("theme", "dark");
            if (store.get("volume") != std::string(10000, '7') || store.get("theme") != "dark")
                return 1;
            if (lines.size() != 1)
                return 2;
            // The line is printed because the parent learns only the number 3 and could not show
            // what differed.
            if (lines[0] != expected) {
                std::fprintf(stderr, "%s\n", lines[0].c_str());
                return 3;
            }
            return 0;
        });
        EXPECT_EQ(status, 0) << c.name;
        // Neither failure may leave a store file, which the next load would otherwise take for the
        // settings.
        EXPECT_FALSE(std::filesystem::exists(file)) << c.name;
        ::chmod(folder.c_str(), 0755);
    }
}

TEST(StoreMove, MovedStoreKeepsItsEntriesAndFile) {
    TempDir dir;
    const auto file = dir.path() / "lumrafm-storage.json";
    Store first = Store::load(file);
    first.set("a", "1");
    // The move has to carry the entries and the path together; from here on first is not used
    // again.
    Store second(std::move(first));
    EXPECT_EQ(second.get("a"), "1");
    EXPECT_EQ(second.file(), file);
    // Finding both entries in the file shows that the moved store writes its full map to the old
    // place.
    second.set("b", "2");
    EXPECT_EQ(Store::parse(read_file(file)), (Store::Map{{"a", "1"}, {"b", "2"}}));
}

} // namespace
} // namespace lumra

/*
 * Checks the key-value store through its free functions, which share one open store for the whole
 * process. The fixture opens that store on a file in a temporary folder before each test and
 * closes it afterwards, and some tests close and reopen it midway to show that data outlives the
 * connection. The last two tests run without the fixture, because they need the store to be
 * closed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "logcapture.h"
#include "storage/localstorage.h"
#include "tempfolder.h"

namespace {

class LocalStorage : public ::testing::Test {
protected:
    void SetUp() override { localStorageInit(folder.file("store.db")); }
    void TearDown() override { localStorageFree(); }

    static std::string get(const std::string& key, bool* found = nullptr)
    {
        // Starts from a value no test stores, so a lookup that misses without emptying its output
        // shows up as "stale".
        std::string value = "stale";
        bool hit = localStorageGetItem(key, &value);
        if (found) *found = hit;
        return value;
    }

    // Being a member, the folder exists before SetUp and outlives TearDown, so the store is closed
    // while its file's folder is still there.
    services::TempFolder folder;
};

TEST_F(LocalStorage, SurvivesCloseAndReopen)
{
    localStorageSetItem("volume", "0.8");
    localStorageSetItem("account", "kestrel");
    localStorageSetItem("volume", "0.5");
    localStorageFree();

    localStorageInit(folder.file("store.db"));
    bool found = false;
    EXPECT_EQ(get("volume", &found), "0.5");
    EXPECT_TRUE(found);
    EXPECT_EQ(get("account"), "kestrel");
}

TEST_F(LocalStorage, KeysAndValuesAreDataNeverSql)
{
    // The string with a NUL is built with its length, 3 + 1 + 6 = 10, since a plain literal would
    // end at "nul". The last entry makes the empty string a key too.
    const std::vector<std::string> texts = {
        "it's",
        "\"double\" and 'single'",
        "'; DROP TABLE data; --",
        "x') ; DELETE FROM data WHERE ('1'='1",
        "%_* wildcards \\ backslash",
        std::string("nul\0inside", 10),
        "\xe4\xb8\xad\xe6\x96\x87",
        "",
    };
    for (size_t i = 0; i < texts.size(); ++i) {
        // Each text serves once as a key and once as a value, so both sides of the store face the
        // same awkward bytes.
        localStorageSetItem(texts[i], "value of " + texts[i]);
        localStorageSetItem("key" + std::to_string(i), texts[i]);
    }
    localStorageFree();
    localStorageInit(folder.file("store.db"));

    for (size_t i = 0; i < texts.size(); ++i) {
        bool found = false;
        EXPECT_EQ(get(texts[i], &found), "value of " + texts[i]) << i;
        EXPECT_TRUE(found) << i;
        EXPECT_EQ(get("key" + std::to_string(i), &found), texts[i]) << i;
        EXPECT_TRUE(found) << i;
    }
}

TEST_F(LocalStorage, MissingRemovedAndClearedKeysReadEmpty)
{
    // Begins as true so that the miss has to set it to false.
    bool found = true;
    EXPECT_EQ(get("never set", &found), "");
    EXPECT_FALSE(found);

    localStorageSetItem("a", "1");
    localStorageSetItem("b", "2");
    localStorageSetItem("empty", "");
    EXPECT_EQ(get("empty", &found), "");
    EXPECT_TRUE(found) << "an empty value is still a stored key";

    localStorageRemoveItem("a");
    EXPECT_EQ(get("a", &found), "");
    EXPECT_FALSE(found);
    EXPECT_EQ(get("b"), "2");

    localStorageClear();
    for (const char* key : {"a", "b", "empty"}) {
        EXPECT_EQ(get(key, &found), "") << key;
        EXPECT_FALSE(found) << key;
    }
    localStorageSetItem("after clear", "ok");
    EXPECT_EQ(get("after clear"), "ok");
}

TEST(LocalStorageClosed, CallsWithoutAnOpenStoreLogAndFindNothing)
{
    testsupport::LogCapture capture;
    localStorageSetItem("k", "v");
    std::string value = "stale";
    EXPECT_FALSE(localStorageGetItem("k", &value));
    EXPECT_EQ(value, "");
    localStorageRemoveItem("k");
    localStorageClear();
    EXPECT_TRUE(capture.contains("localStorageSetItem: the local storage is not open"));
    EXPECT_TRUE(capture.contains("localStorageGetItem: the local storage is not open"));
}

TEST(LocalStorageClosed, UnopenableFileLogsAndLeavesTheStoreClosed)
{
    testsupport::LogCapture capture;
    localStorageInit("/nonexistent-folder/for/sure/store.db");
    EXPECT_TRUE(capture.contains("localStorageInit: cannot"));
    std::string value;
    EXPECT_FALSE(localStorageGetItem("k", &value));
    // Closing after a failed open has to be harmless.
    localStorageFree();
}

} // namespace

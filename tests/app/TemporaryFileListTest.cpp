#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "app/TemporaryFileList.h"
#include "tests/TempDirectory.h"

namespace {

TEST(TemporaryFileList, DeletesEveryFileStillOnIt) {
    TempDirectory dir;
    const std::string names[] = {"a.tmp", "b.tmp", "c.tmp", "kept.bin"};
    for (const std::string& name : names) WriteWholeFile(dir.Path(name), name);
    // Held for good once it deleted its files, so never destroyed.
    static TemporaryFileList* const list = new TemporaryFileList;
    std::string path = dir.Path("a.tmp");
    ASSERT_EQ(1, list->Add(path.c_str()));
    // The list keeps a copy: the caller's text may change afterwards.
    path = dir.Path("b.tmp");
    ASSERT_EQ(1, list->Add(path.c_str()));
    ASSERT_EQ(1, list->Add(dir.Path("c.tmp").c_str()));
    ASSERT_EQ(1, list->Add(dir.Path("kept.bin").c_str()));
    list->Remove(dir.Path("kept.bin").c_str());
    list->Remove(dir.Path("never-added.tmp").c_str());
    EXPECT_EQ(3, list->GetCount());
    list->DeleteAllAndHold();
    for (const char* gone : {"a.tmp", "b.tmp", "c.tmp"}) {
        EXPECT_FALSE(std::filesystem::exists(dir.Path(gone))) << gone;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path("kept.bin")));
}

TEST(TemporaryFileList, TakesOneEntryOffAtATime) {
    TemporaryFileList list;
    ASSERT_EQ(1, list.Add("same.tmp"));
    ASSERT_EQ(1, list.Add("same.tmp"));
    list.Remove("same.tmp");
    EXPECT_EQ(1, list.GetCount());
    list.Remove("same.tmp");
    EXPECT_EQ(0, list.GetCount());
}

// Files come and go on several threads at once, as they may while the
// console handler reads the list.
TEST(TemporaryFileList, AddsAndRemovesFromSeveralThreads) {
    TemporaryFileList list;
    auto churn = [&list](const std::string& prefix) {
        for (int i = 0; i < 500; ++i) {
            const std::string path = prefix + std::to_string(i % 7) + ".tmp";
            list.Add(path.c_str());
            list.Remove(path.c_str());
        }
    };
    std::thread first(churn, "first-");
    std::thread second(churn, "second-");
    first.join();
    second.join();
    EXPECT_EQ(0, list.GetCount());
}

}  // namespace

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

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
    list->DeleteAllAndHold();
    for (const char* gone : {"a.tmp", "b.tmp", "c.tmp"}) {
        EXPECT_FALSE(std::filesystem::exists(dir.Path(gone))) << gone;
    }
    EXPECT_TRUE(std::filesystem::exists(dir.Path("kept.bin")));
}

// What DeleteAllAndHold of a list, as an interrupted run's handler calls
// it, deletes of the files named in dir: their names, each followed by a
// blank. A list that deleted its files is held for good, so never destroyed.
std::string DeletedBy(TemporaryFileList* list, const TempDirectory& dir,
                      const std::vector<std::string>& names) {
    list->DeleteAllAndHold();
    std::string deleted;
    for (const std::string& name : names) {
        if (!std::filesystem::exists(dir.Path(name))) deleted += name + " ";
    }
    return deleted;
}

TEST(TemporaryFileList, TakesOneEntryOffAtATime) {
    TempDirectory dir;
    WriteWholeFile(dir.Path("once.tmp"), "once");
    WriteWholeFile(dir.Path("twice.tmp"), "twice");
    static TemporaryFileList* const list = new TemporaryFileList;
    for (const char* name : {"once.tmp", "once.tmp", "twice.tmp", "twice.tmp"}) {
        ASSERT_EQ(1, list->Add(dir.Path(name).c_str()));
    }
    list->Remove(dir.Path("once.tmp").c_str());
    list->Remove(dir.Path("twice.tmp").c_str());
    list->Remove(dir.Path("twice.tmp").c_str());
    EXPECT_EQ("once.tmp ", DeletedBy(list, dir, {"once.tmp", "twice.tmp"}));
}

// Files come and go on several threads at once, as they may while the
// console handler reads the list: what is left on it is what was added and
// not taken off.
TEST(TemporaryFileList, AddsAndRemovesFromSeveralThreads) {
    TempDirectory dir;
    std::vector<std::string> names;
    for (const char* prefix : {"first-", "second-"}) {
        for (int i = 0; i < 8; ++i) {
            names.push_back(prefix + std::to_string(i) + ".tmp");
            WriteWholeFile(dir.Path(names.back()), names.back());
        }
    }
    static TemporaryFileList* const list = new TemporaryFileList;
    // Each thread leaves its name numbered 7 on the list.
    auto churn = [&dir](const std::string& prefix) {
        for (int i = 0; i < 500; ++i) {
            const std::string path = dir.Path(prefix + std::to_string(i % 7) + ".tmp");
            list->Add(path.c_str());
            list->Remove(path.c_str());
        }
        list->Add(dir.Path(prefix + "7.tmp").c_str());
    };
    std::thread first(churn, "first-");
    std::thread second(churn, "second-");
    first.join();
    second.join();
    EXPECT_EQ("first-7.tmp second-7.tmp ", DeletedBy(list, dir, names));
}

}  // namespace

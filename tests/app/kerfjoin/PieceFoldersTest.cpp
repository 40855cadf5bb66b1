#include <gtest/gtest.h>

#include "app/kerfjoin/PieceFolders.h"
#include "core/CvkString.h"

namespace {

// Where a piece is looked for in each folder, and how its line names it:
// beside the script by its bare name, elsewhere by its path, one separator
// between the folder and the name whatever the folder ends in.
TEST(PieceFolders, PathsAndShownNames) {
    PieceFolders folders("media\\one\\A.salvage.bat");
    const char* const added[] = {"E:", "E:\\", "sticks/", "\\", "two", "\x95\x5c"};
    for (const char* folder : added) folders.Add(folder);
    const struct {
        const char* path;
        const char* shown;
    } kRows[] = {
        {"media\\one\\A.001.div", "A.001.div"},
        {"E:A.001.div", "E:A.001.div"},
        {"E:\\A.001.div", "E:\\A.001.div"},
        {"sticks/A.001.div", "sticks/A.001.div"},
        {"\\A.001.div", "\\A.001.div"},
        {"two\\A.001.div", "two\\A.001.div"},
        // A folder whose last byte is the second byte of a double-byte
        // character ends in no separator.
        {"\x95\x5c\\A.001.div", "\x95\x5c\\A.001.div"},
    };
    ASSERT_EQ(7, folders.GetCount());
    EXPECT_STREQ("media\\one\\", folders.GetFolder(0));
    EXPECT_STREQ("sticks/", folders.GetFolder(3));
    for (int k = 0; k < folders.GetCount(); ++k) {
        SCOPED_TRACE(k);
        CvkString path, shown;
        folders.GetPath(k, "A.001.div", path);
        folders.GetShownName(k, "A.001.div", shown);
        EXPECT_STREQ(kRows[k].path, path.GetText());
        EXPECT_STREQ(kRows[k].shown, shown.GetText());
    }
}

}  // namespace

// Which path names the walks take for FM files.
#include <gtest/gtest.h>

#include <string>

#include "batch/fm_name_cases.h"
#include "plugin/plugin.h"

namespace {

TEST(IsFmFileName, EndingOfThePathName)
{
    for (const FmNameCase& c : kFmNameCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsFmFileName(c.name), c.fm);
    }
    EXPECT_FALSE(IsFmFileName(nullptr));
}

// The rule by which a walk passes over a link: what lies inside a tree that the walk covers.
TEST(IsWithinTree, FinalPathNames)
{
    struct Case {
        const char* inner;
        const char* outer;
        bool within;
    } cases[] = {
        // A folder covers itself and everything below it.
        {"C:\\Docs", "C:\\Docs", true},
        {"C:\\Docs\\a", "C:\\Docs", true},
        {"C:\\Docs\\a\\b", "C:\\Docs", true},
        // Not a folder whose name starts as its name does, nor what lies above it.
        {"C:\\Docs2", "C:\\Docs", false},
        {"C:\\Docs2\\a", "C:\\Docs", false},
        {"C:\\Doc", "C:\\Docs", false},
        {"C:\\", "C:\\Docs", false},
        {"\\", "\\home", false},
        // A root ends in its backslash, and covers everything on it.
        {"C:\\", "C:\\", true},
        {"C:\\Docs", "C:\\", true},
        {"C:\\Docs\\a", "C:\\", true},
        {"D:\\Docs", "C:\\", false},
        {"\\", "\\", true},
        {"\\home\\u", "\\", true},
        // A folder whose name ends in a double-byte character with a backslash for its second
        // byte (0x95 0x5C in code page 932).
        {"C:\\\x95\x5C", "C:\\\x95\x5C", true},
        {"C:\\\x95\x5C\\a", "C:\\\x95\x5C", true},
        {"C:\\\x95\x5C\\a", "C:\\", true},
        {"C:\\\x95", "C:\\\x95\x5C", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.inner) + " in " + c.outer);
        EXPECT_EQ(IsWithinTree(c.inner, c.outer), c.within);
    }
}

} // namespace

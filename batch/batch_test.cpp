// Which path names the walks take for FM files.
#include <gtest/gtest.h>

#include "plugin/plugin.h"

namespace {

TEST(IsFmFileName, EndingOfThePathName)
{
    struct Case {
        const char* name;
        bool fm;
    } cases[] = {
        // Any case of the extension.
        {"D:\\Docs\\Report.FM", true},
        {"D:\\Docs\\Report.fm", true},
        {"D:\\Docs\\Report.Fm", true},
        {"D:\\Docs\\Report.fM", true},
        // Only the whole path's last three bytes count.
        {"D:\\Docs\\.fm", true},
        {"a.fm", true},
        {".fm", false},
        {"fm", false},
        {"", false},
        {nullptr, false},
        // Other endings.
        {"D:\\Docs\\Report.fmx", false},
        {"D:\\Docs\\Reportfm", false},
        {"D:\\Docs\\Report.mif", false},
        {"D:\\Docs\\Report.f", false},
        {"D:\\Docs\\Report.\xCB\xCB", false}, // high capitals map to other high bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
        EXPECT_EQ(IsFmFileName(c.name), c.fm);
    }
}

} // namespace

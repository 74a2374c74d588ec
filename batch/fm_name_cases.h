// For the tests: which path names are an FM file's. One table for the walks' rule
// (IsFmFileName, batch_test.cpp) and the random trees' oracle that predicts the walks
// (IsFmName, tests/tree_oracle_test.cpp), so that the two cannot drift apart.
#pragma once

struct FmNameCase {
    const char* name;
    bool fm;
};

// The rule: more than three bytes, the last three a dot, f and m, each in either case as the
// kit's lower-case table maps it. What comes before the ending, separators included, does not
// count.
inline constexpr FmNameCase kFmNameCases[] = {
    // Any case of the extension.
    {"D:\\Docs\\Report.FM", true},
    {"D:\\Docs\\Report.fm", true},
    {"D:\\Docs\\Report.Fm", true},
    {"D:\\Docs\\Report.fM", true},
    {"/d/a.fm", true},
    // Only the whole path's last three bytes count.
    {"D:\\Docs\\.fm", true},
    {"/d/.fm", true},
    {"a.fm", true},
    {"D:\\Docs\\Report\xCB.fm", true}, // a high byte before the ending
    {".fm", false},
    {"fm", false},
    {"", false},
    // Other endings.
    {"D:\\Docs\\Report.fmx", false},
    {"D:\\Docs\\Reportfm", false},
    {"D:\\Docs\\Report.mif", false},
    {"D:\\Docs\\Report.f", false},
    {"D:\\Docs\\Report.\xCB\xCB", false}, // high capitals map to other high bytes
    {"D:\\Docs\\Report.f\xCDm", false},
};

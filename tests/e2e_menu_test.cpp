// End-to-end: what initialization does to the host's Utilities menu, for every shape of
// the menu, with the real module inside hostsim.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "tests/e2e_support.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

class Menu : public E2eTest {};

// The trace after the registration, with every object id (a number with an object type in its top
// bits) replaced by #k, k counting ids in order of first appearance, so the order of the calls and
// the ids they pass on can be compared without knowing the host's numbering.
Strings SymbolicTrace(const hostsim::Host& h)
{
    std::vector<std::string> ids;
    Strings lines;
    for (const std::string& line : h.trace()) {
        if (line.rfind("RegisterClient", 0) == 0)
            continue;
        std::string out;
        for (size_t i = 0; i < line.size();) {
            if (!std::isdigit(static_cast<unsigned char>(line[i])) ||
                (i > 0 && std::isalnum(static_cast<unsigned char>(line[i - 1])))) {
                out += line[i++];
                continue;
            }
            size_t end = i;
            while (end < line.size() && std::isdigit(static_cast<unsigned char>(line[end])))
                ++end;
            std::string number = line.substr(i, end - i);
            if (number.size() >= 8 && std::stoull(number) >= (1ull << 24)) {
                auto found = std::find(ids.begin(), ids.end(), number);
                if (found == ids.end())
                    found = ids.insert(ids.end(), number);
                out += "#" + std::to_string(found - ids.begin());
            } else {
                out += number;
            }
            i = end;
        }
        lines.push_back(out);
    }
    return lines;
}

// The menu as object names, with the command's label checked on the way.
Strings Names(const hostsim::Host& h)
{
    Strings names;
    for (const hostsim::MenuLine& line : h.utilitiesMenu()) {
        names.push_back(line.name);
        if (line.name == "torvane") {
            EXPECT_EQ(line.label, "Convert FM files to MIF files...");
            EXPECT_EQ(line.command, 1);
        }
    }
    return names;
}

TEST_F(Menu, CommandAfterASeparatorUnlessTheMenuEndsWithOne)
{
    struct Case {
        const char* name;
        const char* menu; // as given to hostsim's --menu
        Strings after;    // the menu after initialization
        int isInMenu;     // separator questions asked
    } cases[] = {
        {"empty menu: no separator", "empty", {"torvane"}, 0},
        {"plain items", "Spelling,Print", {"Spelling", "Print", "Separator1", "torvane"}, 1},
        {"ends with a separator", "Spelling,Separator4", {"Spelling", "Separator4", "torvane"}, 0},
        {"separator in the middle only",
         "Spelling,Separator1,Print",
         {"Spelling", "Separator1", "Print", "Separator2", "torvane"},
         2},
        {"holds Separator1 and Separator2",
         "Separator1,Spelling,Separator2,Print",
         {"Separator1", "Spelling", "Separator2", "Print", "Separator3", "torvane"},
         3},
        {"all nine separators, last item not one",
         "Separator1,Separator2,Separator3,Separator4,Separator5,Separator6,Separator7,"
         "Separator8,Separator9,Print",
         {"Separator1", "Separator2", "Separator3", "Separator4", "Separator5", "Separator6",
          "Separator7", "Separator8", "Separator9", "Print", "torvane"},
         9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hostsim::HostOptions options;
        std::optional<hostsim::MenuSetup> menu = hostsim::MenuSetup::parse(c.menu);
        ASSERT_TRUE(menu.has_value());
        options.menu = *menu;
        hostsim::Host& h = Load(options);
        EXPECT_EQ(Names(h), c.after);
        EXPECT_EQ(h.callCount("IsInMenu"), c.isInMenu);
        EXPECT_EQ(h.callCount("SetHostSwitch"), 1);
        EXPECT_EQ(h.callCount("AddMenuCommand"), 1);
    }
}

TEST_F(Menu, CallsInOrder)
{
    // The first item is asked for with context 0, every further one with the menu; the
    // separator search stops at the first one that it appends.
    hostsim::HostOptions options;
    options.menu = *hostsim::MenuSetup::parse("Spelling,Separator1,Print");
    hostsim::Host& h = Load(options);
    Strings trace = SymbolicTrace(h);
    EXPECT_EQ(trace, (Strings{
                         "SetHostSwitch(8, 1) -> 1",
                         "GetNamedObject(0, 55, \"UtilitiesMenu\") -> #0",
                         "GetIdProperty(0, #0, 1927) -> #1",
                         "GetIdProperty(#0, #1, 1923) -> #2",
                         "GetIdProperty(#0, #2, 1923) -> #3",
                         "GetIdProperty(#0, #3, 1923) -> 0",
                         "GetNamedObject(0, 57, \"Separator1\") -> #2",
                         "IsInMenu(#0, #2, 0) -> 1",
                         "GetNamedObject(0, 57, \"Separator2\") -> #4",
                         "IsInMenu(#0, #4, 0) -> 0",
                         "AddToMenu(#0, #4) -> 1",
                         "AddMenuCommand(1, #0, \"torvane\", \"Convert FM files to MIF "
                         "files...\", \"\") -> #5",
                     }));
}

TEST_F(Menu, NoUtilitiesMenu)
{
    hostsim::HostOptions options;
    options.menu = *hostsim::MenuSetup::parse("missing");
    hostsim::Host& h = Load(options);
    // The steps still run with 0 as the menu, and nothing is shown to the user.
    EXPECT_EQ(h.callCount("AddMenuCommand"), 1);
    EXPECT_TRUE(h.alerts().empty());
    bool sawCommandOnMenuZero = false;
    for (const std::string& line : h.trace()) {
        if (line.rfind("AddMenuCommand(1, 0,", 0) == 0)
            sawCommandOnMenuZero = true;
    }
    EXPECT_TRUE(sawCommandOnMenuZero) << ::testing::PrintToString(h.trace());
}

TEST_F(Menu, OtherInitializationCodesCallNothing)
{
    for (int32_t code : {0, 2, 3, -1}) {
        SCOPED_TRACE(code);
        hostsim::HostOptions options;
        options.initializeCode = code;
        options.menu = *hostsim::MenuSetup::parse("Spelling,Print");
        hostsim::Host& h = Load(options);
        EXPECT_EQ(Names(h), (Strings{"Spelling", "Print"}));
        EXPECT_EQ(h.trace().size(), static_cast<size_t>(h.callCount("RegisterClient")));
    }
}

TEST_F(Menu, FailedHostCallsDuringInitializationAreNotReported)
{
    for (const char* op : {"SetHostSwitch", "AddToMenu", "AddMenuCommand"}) {
        SCOPED_TRACE(op);
        hostsim::HostOptions options;
        options.faults.push_back({op, 1, false});
        options.menu = *hostsim::MenuSetup::parse("Spelling");
        hostsim::Host& h = Load(options);
        EXPECT_EQ(h.callCount("AddMenuCommand"), 1);
        EXPECT_TRUE(h.alerts().empty());
    }
}

} // namespace
} // namespace e2e

// End-to-end: what initialization does to the host's Utilities menu, for every shape of
// the menu, with the real module inside hostsim.
#include <gtest/gtest.h>

#include "tests/e2e_support.h"

namespace e2e {
namespace {

using Strings = std::vector<std::string>;

class Menu : public E2eTest {};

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

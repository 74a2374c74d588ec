// Parsing the scripted user's scenarios.
#include "hostsim/formats/script.h"

#include <gtest/gtest.h>

#include "hostsim/torvane/convert.h"

namespace hostsim {
namespace {

// Checks the scenario parser from the outside, through ParseScript, ScriptQuote and
// Trigger::matchesText. The tests parse short scripts held in memory and compare the resulting
// fields, the exact error messages, or text that was quoted and read back. Results are looked up
// by position among the parsed actions or triggers, not by line, so a script line inserted in the
// middle shifts the indexes after it. The last test also parses a script generated by
// ConvertScript, which ties this file to the format of that generator.
TEST(Script, ParsesActions)
{
    const auto s = ParseScript("# a comment\n"
                               "choose \"Convert FM files to MIF files...\"\n"
                               "type 2 \"C:/My folder\"   # trailing comment\n"
                               "type 2 \"\"\n"
                               "tick 4\n"
                               "clear 5\n"
                               "click 14\n"
                               "click 15 7\n"
                               "answer /tmp/out.log\n"
                               "answer cancel\n"
                               "answer \"cancel\"\n"
                               "print 1\n"
                               "expect text 9 \"Idle\"\n"
                               "expect alert \"Please choose folder to convert.\"\n"
                               "expect enabled 14 0\n"
                               "expect dialog none\n"
                               "event 2 99 -1\n"
                               "key ESC\nkey RETURN\nkey TAB\n"
                               "shot \"C:/a b.png\"\n"
                               "inspect layout\n"
                               "\n");
    ASSERT_TRUE(s);
    // The comment line and the blank line at the end yield no action, which leaves 21. ASSERT
    // stops the test here, before a wrong size could make the indexing below run past the end.
    ASSERT_EQ(s->actions.size(), 21u);
    const std::vector<Action>& a = s->actions;
    EXPECT_EQ(a[0].verb, Verb::Choose);
    EXPECT_EQ(a[0].text, "Convert FM files to MIF files...");
    EXPECT_EQ(a[0].line, 2);
    EXPECT_EQ(a[1].verb, Verb::Type);
    EXPECT_EQ(a[1].item, 2);
    EXPECT_EQ(a[1].text, "C:/My folder");
    // The source keeps the quotes and the trailing comment, while text holds the bare path.
    EXPECT_EQ(a[1].source, "type 2 \"C:/My folder\"   # trailing comment");
    // An empty quoted string counts as a given operand, not as a missing one.
    EXPECT_EQ(a[2].text, "");
    EXPECT_EQ(a[3].verb, Verb::Tick);
    EXPECT_EQ(a[4].verb, Verb::Clear);
    // No modifiers were written, so the field keeps its default.
    EXPECT_EQ(a[5].value, 0);
    EXPECT_EQ(a[6].value, 7) << "the third integer of the event";
    EXPECT_EQ(a[7].text, "/tmp/out.log");
    EXPECT_TRUE(a[8].cancel);
    EXPECT_FALSE(a[9].cancel) << "a quoted cancel is a path";
    EXPECT_EQ(a[11].verb, Verb::ExpectText);
    EXPECT_EQ(a[12].text, "Please choose folder to convert.");
    EXPECT_EQ(a[13].value, 0);
    // The keyword none is stored as -1.
    EXPECT_EQ(a[14].item, -1);
    EXPECT_EQ(a[15].verb, Verb::Event);
    // For an event, item holds the dialog and value the item, which leaves extra for the
    // modifiers.
    EXPECT_EQ(a[15].item, 2);
    EXPECT_EQ(a[15].value, 99);
    EXPECT_EQ(a[15].extra, -1);
    EXPECT_EQ(a[16].verb, Verb::Key);
    EXPECT_EQ(a[16].item, kKeyEscape);
    EXPECT_EQ(a[17].item, kKeyReturn);
    EXPECT_EQ(a[18].item, kKeyTab);
    EXPECT_EQ(a[19].verb, Verb::Shot);
    EXPECT_EQ(a[19].text, "C:/a b.png");
    EXPECT_EQ(a[20].verb, Verb::Inspect);
    EXPECT_EQ(a[20].text, "layout");
}

TEST(Script, ParsesTriggers)
{
    const auto s = ParseScript("on call OpenDocument 2 click 15\n"
                               "on call CloseObject click 15\n"
                               "on pump 3 click 15\n"
                               "on text 9 \"Counting documents... 10\" click 15\n"
                               "on text 9 \"Converting documents...*\" 2 click 15\n"
                               "on open 3 answer \"/tmp/log file\"\n"
                               "on alert 2 click 16\n");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->triggers.size(), 7u);
    // Triggers go to a list of their own, in script order, so these indexes match the lines above
    // less one.
    const std::vector<Trigger>& t = s->triggers;
    EXPECT_EQ(t[0].kind, TriggerKind::Call);
    EXPECT_EQ(t[0].operation, "OpenDocument");
    EXPECT_EQ(t[0].count, 2);
    EXPECT_EQ(t[0].action.verb, Verb::Click);
    EXPECT_EQ(t[0].action.item, 15);
    EXPECT_EQ(t[1].count, 1) << "N defaults to 1";
    EXPECT_EQ(t[2].kind, TriggerKind::Pump);
    // The number before the verb is the count; the 15 after click goes to the action's item.
    EXPECT_EQ(t[2].count, 3);
    EXPECT_EQ(t[3].text, "Counting documents... 10");
    EXPECT_TRUE(t[3].matchesText("Counting documents... 10"));
    // Without a trailing star the whole text must agree. A prefix match would wrongly accept 100
    // for 10.
    EXPECT_FALSE(t[3].matchesText("Counting documents... 100"));
    // The star is dropped and the rest compared as a prefix, so the changing percentage does not
    // matter.
    EXPECT_TRUE(t[4].matchesText("Converting documents... 50%"));
    EXPECT_FALSE(t[4].matchesText("Counting documents..."));
    EXPECT_EQ(t[4].count, 2);
    EXPECT_EQ(t[5].kind, TriggerKind::Open);
    EXPECT_EQ(t[5].item, 3);
    EXPECT_EQ(t[5].action.text, "/tmp/log file");
    EXPECT_EQ(t[6].kind, TriggerKind::Alert);
    // The line number is kept on the trigger's action, as Trigger has no line field.
    EXPECT_EQ(t[6].action.line, 7);
}

// Pairs a bad script with its complete message, so rewording an error in the parser means changing
// this table too. The case with 99999999999 fits the wide integer of ParseInteger but not int32_t,
// and a required operand then reports it as no integer at all. In "tick 4" followed by "jump 3",
// the good first line shows that the number belongs to the failing line.
TEST(Script, ReportsTheFirstBadLine)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"click\n", "line 1: missing item"},
        {"click x\n", "line 1: item must be an integer, not 'x'"},
        {"click 3 4 5\n", "line 1: unexpected '5'"},
        {"tick 4\njump 3\n", "line 2: unknown action 'jump'"},
        {"type 2 \"open\n", "line 1: unterminated string"},
        {"type 2 \"a\\q\"\n", "line 1: unknown escape \\q"},
        {"expect colour 3\n", "line 1: unknown expectation 'colour'"},
        {"on tuesday click 3\n", "line 1: unknown trigger 'tuesday'"},
        {"on call OpenDocument 0 click 15\n", "line 1: the count of a trigger starts at 1"},
        {"on open 3 choose x\n", "line 1: a trigger cannot choose a command"},
        {"on pump\n", "line 1: missing action"},
        {"click 99999999999\n", "line 1: item must be an integer, not '99999999999'"},
        {"key F1\n", "line 1: unknown key 'F1' (ESC, RETURN or TAB)"},
        {"shot\n", "line 1: missing file"},
    };
    for (const auto& tc : cases) {
        // Adds the script to a failure message, since all cases share the same two checks.
        SCOPED_TRACE(tc.text);
        // Fresh for each case, so a message left by an earlier one cannot satisfy the comparison.
        std::string error;
        EXPECT_FALSE(ParseScript(tc.text, &error));
        EXPECT_EQ(error, tc.error);
    }
}

TEST(Script, TheUsersOpen)
{
    const auto s = ParseScript("open \"C:/My folder/a.fm\"\nopen /tmp/b.fm\n");
    ASSERT_TRUE(s);
    ASSERT_EQ(s->actions.size(), 2u);
    EXPECT_EQ(s->actions[0].verb, Verb::Open);
    EXPECT_EQ(s->actions[0].text, "C:/My folder/a.fm");
    EXPECT_EQ(s->actions[1].text, "/tmp/b.fm");
    std::string error;
    EXPECT_FALSE(ParseScript("open\n", &error));
    EXPECT_EQ(error, "line 1: missing document");
    // A bare path ends at the blank, so b is left over and end() rejects it; paths with blanks
    // need quotes.
    EXPECT_FALSE(ParseScript("open a b\n", &error));
    EXPECT_EQ(error, "line 1: unexpected 'b'");
    // The user opens documents from the host's menus, which no trigger can reach.
    EXPECT_FALSE(ParseScript("on open 3 open x\n", &error));
    // The first open in that script is the trigger kind and the second the verb; the line is well
    // formed and fails only on the rule about triggers.
    EXPECT_EQ(error, "line 1: a trigger cannot open a document");
}

TEST(Script, QuotingReadsBack)
{
    // Mixes the cases that need care: quotes, a backslash, a newline, a tab, a control byte, a
    // byte above ASCII, and a # that would begin a comment outside quotes.
    const std::string nasty = "a \"b\" \\ c\n\t\x01\xff#";
    // The newline inside the text must come out as an escape, or the script would be split in the
    // middle of the string.
    const auto s = ParseScript("type 2 " + ScriptQuote(nasty) + "\n");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->actions[0].text, nasty);

    ConvertRequest r;
    // The backslash and the quotes have to survive both the writing of the script and its parsing.
    r.folder = "C:\\Docs \"x\"";
    r.recurse = true;
    r.saveLog = "/tmp/log";
    const auto convert = ParseScript(ConvertScript(r));
    ASSERT_TRUE(convert);
    EXPECT_EQ(convert->actions[1].text, r.folder);
    EXPECT_EQ(convert->actions[2].verb, Verb::Tick);
    EXPECT_EQ(convert->actions[3].verb, Verb::Clear);
    // Guards the index below: an empty list would make it undefined behaviour.
    ASSERT_EQ(convert->triggers.size(), 4u);
    EXPECT_EQ(convert->triggers[0].action.text, "/tmp/log");
}

} // namespace
} // namespace hostsim

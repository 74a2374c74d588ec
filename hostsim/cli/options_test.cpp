// hostsim's command line: what its options set, its errors for bad usage, and the docs' table
// of options against the program's own.
#include "hostsim/cli/options.h"

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

namespace hostsim::cli {
namespace {

// Compares the exact text as well as the result, so rewording a message in options.cpp means
// changing it here too.
TEST(CommandLine, BadUsageSaysWhatIsWrong)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string problem;
    };
    // Some cases pin down an order or a limit. 2147483648 is one above the largest int32_t. "-x
    // --help" shows that parsing stops at the first bad argument, before help is seen. A lone "-"
    // is judged as a command, not as an option. "--overwrite run s" is a complete run command, so
    // only the check of convert's flags can refuse it.
    const Case cases[] = {
        // an option's value missing
        {{"--module"}, "--module needs a path"},
        {{"--menu"}, "--menu needs a setup"},
        {{"--fail"}, "--fail needs OP:N"},
        {{"--kit-fault"}, "--kit-fault needs KIND:N"},
        {{"--answer"}, "--answer needs a path or cancel"},
        {{"--open-document"}, "--open-document needs a path"},
        {{"--init"}, "--init needs a code"},
        {{"--trace"}, "--trace needs a file"},
        {{"--samples"}, "--samples needs a folder"},
        {{"convert", "f", "--save-log"}, "--save-log needs a file"},
        // a bad value
        {{"--menu", "Open,,Print"}, "bad menu setup 'Open,,Print'"},
        {{"--fail", "Nope:1"}, "bad fault 'Nope:1' (an operation that can fail, then :N)"},
        {{"--fail", "ReleaseMemory:1"},
         "bad fault 'ReleaseMemory:1' (an operation that can fail, then :N)"},
        {{"--kit-fault", "memory:1"}, "bad kit fault 'memory:1'"},
        {{"--kit-fault", "path:-1"}, "bad kit fault 'path:-1'"},
        {{"--init", "x"}, "bad initialization code 'x'"},
        {{"--init", "2147483648"}, "bad initialization code '2147483648'"},
        // no such option or command, or operands the command does not take
        {{"--bogus"}, "unknown option '--bogus'"},
        {{"-x", "--help"}, "unknown option '-x'"},
        {{"-"}, "unknown command '-'"},
        {{"bogus"}, "unknown command 'bogus'"},
        {{"convert"}, "convert takes one operand"},
        {{"run", "a", "b"}, "run takes one operand"},
        {{"menu", "x"}, "menu takes no operand"},
        {{"--overwrite", "run", "s"}, "--recurse, --overwrite and --save-log belong to convert"},
    };
    for (const Case& tc : cases) {
        // Names the failing case by its first two arguments. It reads arguments[0] unchecked, so a
        // case needs at least one argument.
        SCOPED_TRACE(tc.arguments[0] + (tc.arguments.size() > 1 ? " " + tc.arguments[1] : ""));
        // A new line and an empty problem for each case, so that nothing set by one case reaches
        // the next.
        CommandLine line;
        std::string problem;
        EXPECT_EQ(ParseCommandLine(tc.arguments, line, problem), Parsed::kBadUsage);
        EXPECT_EQ(problem, tc.problem);
    }
}

// One line sets nearly the whole table, with options on both sides of the command and a different
// value for each, so that a setter writing to the wrong field shows.
TEST(CommandLine, OptionsSetWhatTheyName)
{
    CommandLine line;
    std::string problem;
    // An assertion, because the checks below mean little when parsing stopped early; the problem
    // is printed as the reason.
    ASSERT_EQ(ParseCommandLine({"--module",
                                "m.so",
                                "--menu",
                                "missing",
                                "--fail",
                                "OpenDocument:2+",
                                "--kit-fault",
                                "listing:3",
                                "--answer",
                                "cancel",
                                "--open-document",
                                "a.fm",
                                "--init",
                                "none",
                                "--trace",
                                "t.txt",
                                "--gui",
                                "--samples",
                                "S",
                                "convert",
                                "F",
                                "--recurse",
                                "--save-log",
                                "L"},
                               line, problem),
              Parsed::kRun)
        << problem;
    EXPECT_EQ(line.command, "convert");
    // Only the command and its folder are left: the options' values were consumed with their
    // options.
    EXPECT_EQ(line.operands, (std::vector<std::string>{"convert", "F"}));
    EXPECT_EQ(line.options.modulePath, "m.so");
    EXPECT_FALSE(line.options.menu.exists);
    // The size is asserted before the element is read, since indexing an empty vector is
    // undefined.
    ASSERT_EQ(line.options.faults.size(), 1u);
    EXPECT_EQ(line.options.faults[0].operation, "OpenDocument");
    EXPECT_EQ(line.options.faults[0].call, 2);
    // Comes from the "+" in "OpenDocument:2+".
    EXPECT_TRUE(line.options.faults[0].andLater);
    ASSERT_EQ(line.options.kitFaults.size(), 1u);
    EXPECT_EQ(line.options.kitFaults[0].kind, TV_KIT_FAULT_LISTING);
    EXPECT_EQ(line.options.kitFaults[0].n, 3);
    EXPECT_EQ(line.options.answers, (std::vector<std::string>{"cancel"}));
    EXPECT_EQ(line.options.userDocuments, (std::vector<std::string>{"a.fm"}));
    // The word none must leave the optional empty, not holding some code.
    EXPECT_FALSE(line.options.initializeCode.has_value());
    EXPECT_EQ(line.options.tracePath, "t.txt");
    EXPECT_TRUE(line.options.gui);
    EXPECT_EQ(line.options.samples, "S");
    EXPECT_TRUE(line.request.recurse);
    // The one flag of convert not given above; it must stay off while its neighbour is on.
    EXPECT_FALSE(line.request.overwrite);
    EXPECT_EQ(line.request.saveLog, "L");

    // No command is menu; --help asks for the usage text wherever it stands, unread after it.
    CommandLine plain;
    // The value starts with "-" and must still be read as a value, not as an unknown option.
    // problem can be used again because the successful parse before left it empty.
    EXPECT_EQ(ParseCommandLine({"--init", "-5"}, plain, problem), Parsed::kRun);
    EXPECT_EQ(plain.command, "menu");
    EXPECT_TRUE(plain.operands.empty());
    // Compares an optional with a number, so an empty optional fails the check too.
    EXPECT_EQ(plain.options.initializeCode, -5);
    for (const char* help : {"--help", "-h"}) {
        CommandLine asked;
        // "--bogus" would be bad usage if it were read, so kHelp proves that parsing stopped at
        // the help option.
        EXPECT_EQ(ParseCommandLine({"--gui", help, "--bogus"}, asked, problem), Parsed::kHelp);
    }
}

#ifdef TORVANE_HOSTSIM_DOCS
// docs/hostsim.md lists the options as the program's own table has them, row for row.
TEST(CommandLine, TheDocsListTheOptionsOfTheTable)
{
    std::ifstream in(TORVANE_HOSTSIM_DOCS);
    ASSERT_TRUE(in) << TORVANE_HOSTSIM_DOCS;
    std::string line;
    // Skips to the table's header, which must match this text in full. If it is not found, the
    // failed read ends the loop and leaves the stream in the state that the next assertion
    // catches.
    while (std::getline(in, line) && line != "| option | meaning |") {
    }
    ASSERT_TRUE(in) << "no table of options";
    std::getline(in, line); // the header's rule
    std::string rows;
    // The table ends at the first line that does not start with "| ", such as a blank one. getline
    // drops the line break, so it is added again to match the rows of DocsOptionRows.
    while (std::getline(in, line) && line.rfind("| ", 0) == 0)
        rows += line + "\n";
    // On a mismatch the message prints the expected rows in full, ready to be copied into the
    // docs.
    EXPECT_EQ(rows, DocsOptionRows())
        << "docs/hostsim.md's table of options should read, below its header:\n"
        << DocsOptionRows();
}
#endif

} // namespace
} // namespace hostsim::cli

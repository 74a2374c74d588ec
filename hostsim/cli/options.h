// hostsim's command line: one table of its options, which the parser walks, the usage text is
// printed from, and docs/hostsim.md's table of options is checked against (options_test.cpp).
#pragma once

#include <string>
#include <vector>

#include "hostsim/torvane/convert.h"

namespace hostsim::cli {

// What a command line asks for.
struct CommandLine {
    std::string command = "menu"; // menu, convert, run or make-samples
    // The words that are no options, as given: the command, then its operand (convert's
    // FOLDER, run's SCRIPT, make-samples' DIR); none for menu when no command is given.
    std::vector<std::string> operands;
    HostOptions options;
    ConvertRequest request; // convert's flags; the folder is operands[0]
};

// Where an option belongs: to every command (the usage text's list of options), to convert
// (its synopsis), or asks for the usage text.
enum class OptionPlace { kEveryCommand, kConvert, kHelp };

struct Option {
    std::string name;     // as typed: "--module"
    std::string argument; // the name of its value ("PATH"); empty for a flag
    OptionPlace place;
    std::string usage;   // its help in the usage text, lines split by '\n'; empty outside the list
    std::string meaning; // its cell in docs/hostsim.md's table of options; empty outside it
    std::string missing; // the problem when its value is missing
    // Sets what the option asks for; returns the problem with value, or empty.
    std::string (*set)(CommandLine& line, const std::string& value);
};

// The options, in the order of the usage text and of the docs' table.
const std::vector<Option>& Options();

// The usage text that --help prints and bad usage follows.
std::string UsageText();

// The rows of docs/hostsim.md's table of options, one line each, as the table says them.
std::string DocsOptionRows();

enum class Parsed { kRun, kHelp, kBadUsage };

// Reads the arguments after the program's name into line: kHelp at --help or -h (the
// arguments after it unread), kBadUsage with the problem for an unknown option or command, an
// option without its value or with a bad one, or operands the command does not take.
Parsed ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line,
                        std::string& problem);

} // namespace hostsim::cli

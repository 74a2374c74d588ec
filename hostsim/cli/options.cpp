// hostsim's options, one row each: the parser, the usage text and the docs' table of options
// all read the table below.
#include "hostsim/cli/options.h"

#include <cstdint>
#include <utility>

#include "hostsim/formats/text_util.h"

namespace hostsim::cli {

namespace {

// The words of --kit-fault (host/kit_faults.def): "alloc, path, ..." for the usage text.
std::string KitFaultWords()
{
    std::string words;
// Including the .def file with this macro defined turns each of its rows into one append, in the
// file's order. A row added there reaches the usage text without a change here. The macro is
// undefined again so that the next function can give it another body.
#define TV_KIT_FAULT(NAME, Name, word, number, what)                                               \
    words += (words.empty() ? "" : ", ") + std::string(#word);
#include "host/kit_faults.def"
#undef TV_KIT_FAULT
    return words;
}

// The words of --kit-fault with what each makes fail, for the docs.
std::string KitFaultMeanings()
{
    std::string meanings;
// The same rows, now with the text of what as well. The backticks set the word as code in the
// docs' table.
#define TV_KIT_FAULT(NAME, Name, word, number, what)                                               \
    meanings += (meanings.empty() ? "" : "; ") + std::string("`" #word "`: ") + what;
#include "host/kit_faults.def"
#undef TV_KIT_FAULT
    return meanings;
}

// The setters' sign of success. It returns a std::string because a lambda without a declared
// return type must return one type on all its paths, and the error paths return a std::string too.
std::string Ok()
{
    return {};
}

// Each row fills Option's fields in their declared order: name, argument, place, usage, meaning,
// missing, set. The lambdas capture nothing, which lets them convert to the plain function pointer
// that set is; whatever a setter needs must come through its two parameters.
std::vector<Option> MakeOptions()
{
    using P = OptionPlace;
    return {
        {"--module", "PATH", P::kEveryCommand, "the module to load (default: beside hostsim)",
         "the module to load; default: `libtorvane.so` / `torvane.dll` beside hostsim",
         "--module needs a path",
         [](CommandLine& l, const std::string& v) {
             // A plain assignment, so when the option is repeated the last path counts.
             l.options.modulePath = v;
             return Ok();
         }},
        {"--menu", "MENU", P::kEveryCommand,
         "the Utilities menu: missing, empty, items, ends-with-separator,\n"
         "sep1-sep2, all-separators, or a comma list of item names",
         "the Utilities menu before the module initializes: `missing` (no \"UtilitiesMenu\" at "
         "all), `empty`, `items` (default: three commands), `ends-with-separator`, `sep1-sep2` "
         "(Separator1 and Separator2 inside, a command last), `all-separators` (Separator1..9 "
         "inside, a command last), or a comma list of item names, where "
         "`Separator1`..`Separator9` are separators and any other name is a command (`--menu "
         "\"Open,Separator2,Print\"`)",
         "--menu needs a setup",
         [](CommandLine& l, const std::string& v) {
             // Parsed before anything is stored, so a bad setup leaves the menu as it was.
             const auto menu = MenuSetup::parse(v);
             if (!menu)
                 return "bad menu setup '" + v + "'";
             l.options.menu = *menu;
             return Ok();
         }},
        {"--fail", "OP:N[+]", P::kEveryCommand,
         "the Nth call of host operation OP fails (N+: and every later one)",
         "the Nth call of host operation OP fails; `OP:N+` fails it and every later call. "
         "Repeatable",
         "--fail needs OP:N",
         [](CommandLine& l, const std::string& v) {
             const auto fault = Fault::parse(v);
             if (!fault)
                 return "bad fault '" + v + "' (an operation that can fail, then :N)";
             // Appended, not assigned, so repeated options add up. "OpenDocument:2+" adds a fault
             // with operation OpenDocument, call 2 and andLater true.
             l.options.faults.push_back(*fault);
             return Ok();
         }},
        {"--kit-fault", "KIND:N", P::kEveryCommand,
         "the module kit's Nth operation of KIND fails\n(" + KitFaultWords() + ")",
         "the module kit's Nth operation of KIND fails, KIND one of the words of "
         "host/kit_faults.def: " +
             KitFaultMeanings() + ". Repeatable",
         "--kit-fault needs KIND:N",
         [](CommandLine& l, const std::string& v) {
             const auto fault = KitFault::parse(v);
             if (!fault)
                 return "bad kit fault '" + v + "'";
             // Repeats add up here too; "listing:3" adds the kind TV_KIT_FAULT_LISTING with n 3.
             l.options.kitFaults.push_back(*fault);
             return Ok();
         }},
        {"--answer", "TEXT", P::kEveryCommand,
         "queue an answer for the host's chooser (a path, or cancel)",
         "queue an answer for the host's chooser: a path, or `cancel`. Repeatable",
         "--answer needs a path or cancel",
         [](CommandLine& l, const std::string& v) {
             // Stored as typed and in the order given; the word cancel is not translated here.
             l.options.answers.push_back(v);
             return Ok();
         }},
        {"--open-document", "PATH", P::kEveryCommand,
         "the user opens that document in the host before the run, and\n"
         "changes it without saving (repeatable)",
         "the user opens the document PATH (a path of the platform) in the host once the module "
         "has initialized, and changes it without saving, as the script's `open` does (below); a "
         "document the user cannot open ends hostsim with status 2. After the run, when the "
         "module closed any of the user's documents, standard error says how many. Repeatable",
         "--open-document needs a path",
         [](CommandLine& l, const std::string& v) {
             // Only noted here. Whether the document can be opened shows later, once there is a
             // host.
             l.options.userDocuments.push_back(v);
             return Ok();
         }},
        {"--init", "CODE", P::kEveryCommand,
         "the code passed to Initialize (default 1; none: not called)",
         "the code passed to Initialize (default 1; `none`: not called)", "--init needs a code",
         [](CommandLine& l, const std::string& v) {
             // Tested before the number is parsed, since none is a word and not a code. Resetting
             // the optional tells "do not call" apart from every code, 0 included.
             if (v == "none") {
                 l.options.initializeCode.reset();
                 return Ok();
             }
             // The range is checked on the parsed value before it is narrowed: 2147483648 is one
             // above INT32_MAX and is refused here, where the cast alone would change it to
             // another number.
             const auto code = ParseInteger(v);
             if (!code || *code < INT32_MIN || *code > INT32_MAX)
                 return "bad initialization code '" + v + "'";
             l.options.initializeCode = static_cast<int32_t>(*code);
             return Ok();
         }},
        {"--trace", "FILE", P::kEveryCommand, "write the call trace to FILE",
         "write the call trace to FILE when the run ends", "--trace needs a file",
         [](CommandLine& l, const std::string& v) {
             // A non-empty path is also what makes main turn on keepTrace; without it no trace
             // lines are kept.
             l.options.tracePath = v;
             return Ok();
         }},
        {"--gui", "", P::kEveryCommand,
         "real windows (Windows only): with no command a person drives the\n"
         "host window; convert and run play the script on the real windows",
         "the GUI face (Windows only, below): real windows; with no command a person drives "
         "them, with `convert` or `run` the script does",
         "",
         [](CommandLine& l, const std::string&) {
             // A flag has an empty argument, so the parser takes no word for it and passes an
             // empty value, left unnamed here.
             l.options.gui = true;
             return Ok();
         }},
        {"--samples", "DIR", P::kEveryCommand,
         "--gui: the host window names DIR as the sample documents' folder",
         "GUI face: the host window names DIR as the folder of sample documents "
         "(`scripts/run-gui.sh` passes `C:\\Samples`)",
         "--samples needs a folder",
         [](CommandLine& l, const std::string& v) {
             l.options.samples = v;
             return Ok();
         }},
        {"--recurse", "", P::kConvert, "", "", "",
         [](CommandLine& l, const std::string&) {
             // convert's flags write to request, not to options. Their usage and meaning are
             // empty, which keeps them out of the options list and the docs' rows; UsageText shows
             // them in convert's synopsis instead.
             l.request.recurse = true;
             return Ok();
         }},
        {"--overwrite", "", P::kConvert, "", "", "",
         [](CommandLine& l, const std::string&) {
             l.request.overwrite = true;
             return Ok();
         }},
        {"--save-log", "FILE", P::kConvert, "", "", "--save-log needs a file",
         [](CommandLine& l, const std::string& v) {
             l.request.saveLog = v;
             return Ok();
         }},
        {"--help", "", P::kHelp, "", "", "", nullptr},
        {"-h", "", P::kHelp, "", "", "", nullptr},
    };
}

// "NAME ARGUMENT", or "NAME" for a flag.
std::string Written(const Option& o)
{
    return o.argument.empty() ? o.name : o.name + " " + o.argument;
}

// "--recurse, --overwrite and --save-log": the names of convert's flags.
std::string ConvertFlagNames()
{
    // Collected first because the joining below must know which name is the last.
    std::vector<std::string> names;
    for (const Option& o : Options()) {
        if (o.place == OptionPlace::kConvert)
            names.push_back(o.name);
    }
    std::string text;
    // With three names the separators are "", ", " and " and ". The test for the first name comes
    // first, so a single name would get no " and ".
    for (size_t i = 0; i < names.size(); i++)
        text += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return text;
}

} // namespace

const std::vector<Option>& Options()
{
    // Built at the first call and kept until the program ends, so pointers and references to its
    // rows stay valid; ParseCommandLine holds such a pointer while it handles an argument.
    static const std::vector<Option> options = MakeOptions();
    return options;
}

// One pass over the table fills two texts: the flags for convert's synopsis and the list of
// options below it.
std::string UsageText()
{
    // The help starts in this column; a longer name and argument take a line of their own.
    constexpr size_t kHelpColumn = 22;
    std::string convertFlags;
    std::string list;
    for (const Option& o : Options()) {
        // Gives " [--recurse] [--overwrite] [--save-log FILE]".
        if (o.place == OptionPlace::kConvert)
            convertFlags += " [" + Written(o) + "]";
        if (o.usage.empty())
            continue;
        std::string line = "  " + Written(o);
        // The 2 keeps at least two spaces before the help. "  --kit-fault KIND:N" has 20
        // characters and just fits; "  --open-document PATH" has 22, so its help starts on the
        // next line.
        if (line.size() + 2 > kHelpColumn)
            line += "\n" + std::string(kHelpColumn, ' ');
        else
            line.resize(kHelpColumn, ' ');
        // A line break inside the help is followed by the indent, so that continued lines start in
        // the same column.
        for (const char c : o.usage)
            line += c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, c);
        list += line + "\n";
    }
    return "usage: hostsim [OPTIONS] [menu]\n"
           "       hostsim [OPTIONS] convert FOLDER" +
           convertFlags +
           "\n"
           "       hostsim [OPTIONS] run SCRIPT\n"
           "       hostsim make-samples DIR\n"
           "options:\n" +
           list;
}

std::string DocsOptionRows()
{
    std::string rows;
    for (const Option& o : Options()) {
        // Rows without a meaning are left out. The text must match the docs character for
        // character, as the test compares the two.
        if (!o.meaning.empty())
            rows += "| `" + Written(o) + "` | " + o.meaning + " |\n";
    }
    return rows;
}

// Options take effect as they are met, while operands are gathered and judged after the loop, so
// the two may be mixed freely. Pass problem in empty: operands alone never clear it, and the last
// check would take old text for an error. On kHelp or kBadUsage, line may already hold some
// options, but its command and operands are untouched.
Parsed ParseCommandLine(const std::vector<std::string>& arguments, CommandLine& line,
                        std::string& problem)
{
    bool convertFlag = false;
    std::vector<std::string> operands;
    for (size_t i = 0; i < arguments.size(); i++) {
        const std::string& arg = arguments[i];
        const Option* option = nullptr;
        for (const Option& o : Options()) {
            // The whole word must match, so "--menu=empty" is an unknown option. Names must be
            // unique in the table, as a later match would replace an earlier one.
            if (arg == o.name)
                option = &o;
        }
        if (option == nullptr) {
            // A lone "-" passes as an operand, which lets "run -" read the script from standard
            // input.
            if (arg.size() > 1 && arg[0] == '-') {
                problem = "unknown option '" + arg + "'";
                return Parsed::kBadUsage;
            }
            operands.push_back(arg);
            continue;
        }
        // Must come before set is called, because the help rows have a null set.
        if (option->place == OptionPlace::kHelp)
            return Parsed::kHelp;
        std::string value;
        if (!option->argument.empty()) {
            if (i + 1 >= arguments.size()) {
                problem = option->missing;
                return Parsed::kBadUsage;
            }
            // The next word is taken whatever it looks like, so "--init -5" works. Advancing i
            // keeps the loop from reading the value again as an argument.
            value = arguments[++i];
        }
        problem = option->set(line, value);
        if (!problem.empty())
            return Parsed::kBadUsage;
        // Only remembered here, because the command may still follow, as in "--overwrite run s".
        convertFlag = convertFlag || option->place == OptionPlace::kConvert;
    }

    const std::string command = operands.empty() ? "menu" : operands[0];
    // Counts the command word itself: 1 for menu, 2 for a command with its operand.
    const size_t wanted = command == "menu" ? 1 : 2;
    // Only the first problem found is reported. An unknown command is caught before its operands
    // are counted, since wanted means nothing for it. With no words at all the count is 0, not 1,
    // and the exception for menu lets that through.
    if (command != "menu" && command != "convert" && command != "run" && command != "make-samples")
        problem = "unknown command '" + command + "'";
    else if (operands.size() != wanted && !(command == "menu" && operands.empty()))
        problem = command == "menu" ? "menu takes no operand" : command + " takes one operand";
    else if (convertFlag && command != "convert")
        problem = ConvertFlagNames() + " belong to convert";
    if (!problem.empty())
        return Parsed::kBadUsage;
    // The command stays in operands as its first word, so the operand is operands[1]. Without a
    // typed command operands stays empty although command says menu; main relies on that
    // difference.
    line.command = command;
    line.operands = std::move(operands);
    return Parsed::kRun;
}

} // namespace hostsim::cli

// The hostsim command line: loads the module and plays the scripted user (see
// docs/hostsim.md).
#include <fstream>
#include <iostream>
#include <sstream>

#include "hostsim/cli/options.h"
#include "hostsim/formats/document.h"
#include "hostsim/host.h"
#include "hostsim/platform/platform.h"

namespace {

// Both the problem and the usage text go to standard error, which leaves standard output to what a
// command prints. The status is returned for main to hand on.
int Usage(const std::string& problem)
{
    if (!problem.empty())
        std::cerr << "hostsim: " << problem << "\n";
    std::cerr << hostsim::cli::UsageText();
    return hostsim::kExitUsage;
}

// Reads the file whole, or standard input when path is "-". When the file cannot be opened, text
// keeps what it held.
bool ReadFile(const std::string& path, std::string& text)
{
    std::ostringstream buffer;
    if (path == "-") {
        buffer << std::cin.rdbuf();
    } else {
        // Binary mode keeps the bytes as stored; text mode on Windows would turn CR LF into LF.
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
        // For an empty file this insertion sets buffer's failbit, but str() still gives an empty
        // string, so the file counts as read.
        buffer << in.rdbuf();
    }
    text = buffer.str();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    using namespace hostsim;
    platform::UseBinaryOutput();
    cli::CommandLine line;
    std::string problem;
    switch (cli::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), line, problem)) {
    case cli::Parsed::kHelp:
        std::cout << cli::UsageText();
        return kExitOk;
    case cli::Parsed::kBadUsage:
        return Usage(problem);
    case cli::Parsed::kRun:
        break;
    }
    // A reference into line: what is set here adds to what the parser stored, and the host is
    // built from both.
    HostOptions& options = line.options;
    options.out = &std::cout;
    options.err = &std::cerr;
    const std::string& command = line.command;
    const std::vector<std::string>& operands = line.operands;
    // operands is empty only when no command was typed. With "--gui menu" it holds "menu", so the
    // menu is printed and no person takes over.
    const bool userDriven = options.gui && operands.empty();

    // Handled before the host exists, since writing samples needs no module. The parser has
    // already made sure that operands[1] is there.
    if (command == "make-samples") {
        std::string error;
        const auto files = MakeSamples(operands[1], &error);
        if (files.empty()) {
            std::cerr << "hostsim: " << error << "\n";
            return kExitUsage;
        }
        std::cerr << "hostsim: wrote " << files.size() << " files under " << operands[1] << "\n";
        return kExitOk;
    }

    std::string script;
    // Read before the module is loaded, so an unreadable script ends the program without starting
    // the host.
    if (command == "run" && !ReadFile(operands[1], script)) {
        std::cerr << "hostsim: cannot read " << operands[1] << "\n";
        return kExitUsage;
    }
    options.showProgress = command != "menu" && platform::StderrIsTerminal();
    options.keepTrace = !options.tracePath.empty();
    // Nothing per folder or document that the command line does not print.
    options.keepRecords = false;
    options.keepHistory = false;

    Host host(options);
    if (!host.load()) {
        std::cerr << "hostsim: " << host.loadError() << "\n";
        return kExitUsage;
    }
    if (userDriven)
        return host.runUser();
    if (command == "menu") {
        if (host.utilitiesMenu().empty() && host.registration().registered && !options.menu.exists)
            std::cerr << "hostsim: there is no UtilitiesMenu\n";
        std::cout << host.menuText();
        return host.exitStatus();
    }
    int status = 0;
    if (command == "convert") {
        // The parser fills only convert's flags in request; the folder comes from the operand.
        line.request.folder = operands[1];
        status = host.convert(line.request);
    } else {
        // Only run can get here: menu and make-samples have returned above.
        status = host.runScript(script);
    }
    // A warning only; the status stays that of the run.
    if (const int closed = host.documents().userClosed; closed > 0)
        std::cerr << "hostsim: the module closed " << closed << " of the user's documents; what "
                  << "the user had not saved in them is lost\n";
    return status;
}

// The hostsim command line: loads the module and plays the scripted user (see
// docs/hostsim.md).
#include <fstream>
#include <iostream>
#include <sstream>

#include "hostsim/formats/document.h"
#include "hostsim/formats/text_util.h"
#include "hostsim/hostsim.h"
#include "hostsim/platform/platform.h"

namespace {

constexpr const char* kUsage =
    "usage: hostsim [OPTIONS] [menu]\n"
    "       hostsim [OPTIONS] convert FOLDER [--recurse] [--overwrite] [--save-log FILE]\n"
    "       hostsim [OPTIONS] run SCRIPT\n"
    "       hostsim make-samples DIR\n"
    "options:\n"
    "  --module PATH       the module to load (default: beside hostsim)\n"
    "  --menu MENU         the Utilities menu: missing, empty, items, ends-with-separator,\n"
    "                      sep1-sep2, all-separators, or a comma list of item names\n"
    "  --fail OP:N[+]      the Nth call of host operation OP fails (N+: and every later one)\n"
    "  --kit-fault KIND:N  the module kit's Nth operation of KIND fails\n"
    "                      (alloc, path, listing, channel, write, flush, close)\n"
    "  --answer TEXT       queue an answer for the host's chooser (a path, or cancel)\n"
    "  --open-document PATH\n"
    "                      the user opens that document in the host before the run, and\n"
    "                      changes it without saving (repeatable)\n"
    "  --init CODE         the code passed to Initialize (default 1; none: not called)\n"
    "  --trace FILE        write the call trace to FILE\n"
    "  --gui               real windows (Windows only): with no command a person drives the\n"
    "                      host window; convert and run play the script on the real windows\n"
    "  --samples DIR       --gui: the host window names DIR as the sample documents' folder\n";

int Usage(const std::string& problem)
{
    if (!problem.empty())
        std::cerr << "hostsim: " << problem << "\n";
    std::cerr << kUsage;
    return hostsim::kExitUsage;
}

bool ReadFile(const std::string& path, std::string& text)
{
    std::ostringstream buffer;
    if (path == "-") {
        buffer << std::cin.rdbuf();
    } else {
        std::ifstream in(path, std::ios::binary);
        if (!in)
            return false;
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
    HostOptions options;
    options.out = &std::cout;
    options.err = &std::cerr;
    std::vector<std::string> operands;
    ConvertRequest request;
    bool sawConvertFlag = false;

    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return kExitOk;
        } else if (arg == "--module") {
            if (!value(options.modulePath))
                return Usage("--module needs a path");
        } else if (arg == "--menu") {
            if (!value(v))
                return Usage("--menu needs a setup");
            const auto menu = MenuSetup::parse(v);
            if (!menu)
                return Usage("bad menu setup '" + v + "'");
            options.menu = *menu;
        } else if (arg == "--fail") {
            if (!value(v))
                return Usage("--fail needs OP:N");
            const auto fault = Fault::parse(v);
            if (!fault)
                return Usage("bad fault '" + v + "' (an operation that can fail, then :N)");
            options.faults.push_back(*fault);
        } else if (arg == "--kit-fault") {
            if (!value(v))
                return Usage("--kit-fault needs KIND:N");
            const auto fault = KitFault::parse(v);
            if (!fault)
                return Usage("bad kit fault '" + v + "'");
            options.kitFaults.push_back(*fault);
        } else if (arg == "--answer") {
            if (!value(v))
                return Usage("--answer needs a path or cancel");
            options.answers.push_back(v);
        } else if (arg == "--open-document") {
            if (!value(v))
                return Usage("--open-document needs a path");
            options.userDocuments.push_back(v);
        } else if (arg == "--init") {
            if (!value(v))
                return Usage("--init needs a code");
            if (v == "none") {
                options.initializeCode.reset();
            } else {
                const auto code = ParseInteger(v);
                if (!code || *code < INT32_MIN || *code > INT32_MAX)
                    return Usage("bad initialization code '" + v + "'");
                options.initializeCode = static_cast<int32_t>(*code);
            }
        } else if (arg == "--trace") {
            if (!value(options.tracePath))
                return Usage("--trace needs a file");
        } else if (arg == "--samples") {
            if (!value(options.samples))
                return Usage("--samples needs a folder");
        } else if (arg == "--gui") {
            options.gui = true;
        } else if (arg == "--recurse") {
            request.recurse = sawConvertFlag = true;
        } else if (arg == "--overwrite") {
            request.overwrite = sawConvertFlag = true;
        } else if (arg == "--save-log") {
            if (!value(v))
                return Usage("--save-log needs a file");
            request.saveLog = v;
            sawConvertFlag = true;
        } else if (arg.size() > 1 && arg[0] == '-' && arg != "-") {
            return Usage("unknown option '" + arg + "'");
        } else {
            operands.push_back(arg);
        }
    }

    const bool userDriven = options.gui && operands.empty();
    const std::string command = operands.empty() ? "menu" : operands[0];
    const size_t wanted = command == "menu" ? 1 : 2;
    if (command != "menu" && command != "convert" && command != "run" && command != "make-samples")
        return Usage("unknown command '" + command + "'");
    if (operands.size() != wanted && !(command == "menu" && operands.empty()))
        return Usage(command == "menu" ? "menu takes no operand" : command + " takes one operand");
    if (sawConvertFlag && command != "convert")
        return Usage("--recurse, --overwrite and --save-log belong to convert");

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
        request.folder = operands[1];
        status = host.convert(request);
    } else {
        status = host.runScript(script);
    }
    if (const int closed = host.documents().userClosed; closed > 0)
        std::cerr << "hostsim: the module closed " << closed << " of the user's documents; what "
                  << "the user had not saved in them is lost\n";
    return status;
}

// Runs: a script played by the scripted user, and a person's run of the Win32 face; what
// is reported during them, and their exit status.
#include "hostsim/core/host_impl.h"

namespace hostsim {

// Errors and faults are judged by their growth since the start, so those of earlier runs do not
// count. A script that does not parse or start returns before running is set: the watches hear
// neither runStarted nor runEnded.
int HostImpl::runScript(std::string_view text)
{
    runFaulted = false;
    if (!loaded_) {
        exitStatus = kExitUsage;
        return exitStatus;
    }
    const size_t errorsBefore = scriptErrors.size(), faultsBefore = faults.size();
    std::string why;
    auto parsed = ParseScript(text, &why);
    if (!parsed) {
        scriptError("script " + why);
        exitStatus = kExitScriptFailed;
        return exitStatus;
    }
    if (!driver_->start(std::move(*parsed), why)) {
        scriptError(why);
        exitStatus = kExitScriptFailed;
        return exitStatus;
    }
    runCalls.clear();
    countCache = {};
    pumps_ = 0;
    lastPeekEmpty_ = true;
    running = true;
    aborted_ = false;
    tell([](RunWatch& w) { w.runStarted(); });
    face_->beginRun();
    // A waiting message goes before the next scripted action: step is asked only when deliverOne
    // finds nothing to deliver.
    while (!aborted_) {
        if (queue_->deliverOne())
            continue;
        if (!driver_->step())
            break;
    }
    queue_->drain(); // only after an abort can actions still wait
    driver_->finish(aborted_);
    running = false;
    tell([](RunWatch& w) { w.runEnded(); });
    endOfRunChecks();
    writeTrace();
    runFaulted = faults.size() > faultsBefore;
    // Compared after finish and endOfRunChecks, so that errors they report count too. A script
    // error outranks a fault: with one of each the status is kExitScriptFailed, while runFaulted
    // is still true.
    if (scriptErrors.size() > errorsBefore)
        exitStatus = kExitScriptFailed;
    else if (runFaulted)
        exitStatus = kExitModuleFault;
    else
        exitStatus = kExitOk;
    return exitStatus;
}

int HostImpl::runUser()
{
    if (!loaded_ || !options.gui) {
        exitStatus = kExitUsage;
        return exitStatus;
    }
    const size_t errorsBefore = scriptErrors.size(), faultsBefore = faults.size();
    runCalls.clear();
    countCache = {};
    running = true;
    aborted_ = false;
    userDriven_ = true;
    // userDriven_ is already set here, so it covers beginRun as well as the face's own loop in
    // runUser.
    face_->beginRun();
    const bool shown = face_->runUser();
    userDriven_ = false;
    running = false;
    endOfRunChecks();
    writeTrace();
    // A window that could not be made ended the run: an error, never a clean end.
    if (!shown)
        exitStatus = kExitUsage;
    else if (scriptErrors.size() > errorsBefore)
        exitStatus = kExitScriptFailed;
    else if (faults.size() > faultsBefore)
        exitStatus = kExitModuleFault;
    else
        exitStatus = kExitOk;
    return exitStatus;
}

// Does not end the run by itself, but one entry in scriptErrors is enough to fail it, even with no
// err stream.
void HostImpl::scriptError(const std::string& message)
{
    scriptErrors.push_back(message);
    if (options.err != nullptr)
        aroundOutput([&] { *options.err << "hostsim: " << message << "\n"; });
}

// Only sets the flag; runScript's loop sees it once the current delivery or step has returned.
void HostImpl::abortRun()
{
    aborted_ = true;
}

void HostImpl::print(const std::string& text)
{
    output.push_back(text);
    if (options.out == nullptr)
        return;
    aroundOutput([&] {
        *options.out << text;
        // "done" gets a line end and "done\n" stays as it is; an empty text prints a blank line.
        if (text.empty() || text.back() != '\n')
            *options.out << '\n';
        options.out->flush();
    });
}

void HostImpl::scriptEnded(const Dialog& dialog)
{
    scriptError("the script ended while dialog " + std::to_string(dialog.number) + " (" +
                Quote(dialog.resource) + ") was open");
    // The abort lets the dialog's modal loop return, since nothing is left to close it.
    abortRun();
}

} // namespace hostsim

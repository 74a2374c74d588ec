// hostsim's public types: a host's options, what it records, the exit statuses of a run.
// Every room of hostsim may use them; the host itself, Host, is in hostsim/host.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/host_interface.h"
#include "host/host_test_hooks.h"

namespace hostsim {

// ---- exit status of a run ---------------------------------------------------------------

constexpr int kExitOk = 0;           // the run ended as its script asked (convert: see
                                     // hostsim/torvane/convert.h for its statuses 1, 5 and 6)
constexpr int kExitUsage = 2;        // bad usage, or the module cannot be loaded
constexpr int kExitScriptFailed = 3; // an action could not be carried out, or the script
                                     // ended while a modal dialog was open
constexpr int kExitModuleFault = 4;  // the module broke the host contract (see faults())

// ---- options ----------------------------------------------------------------------------

// The Utilities menu before the module initializes. Items are named objects in order:
// "Separator1".."Separator9" are separators, every other name is a command of that label.
struct MenuSetup {
    bool exists = true; // false: there is no "UtilitiesMenu" object at all
    std::vector<std::string> items;

    // A preset (missing, empty, items, ends-with-separator, sep1-sep2, all-separators) or a
    // comma-separated list of item names ("Spelling,Separator1,Print"). Null when invalid.
    static std::optional<MenuSetup> parse(std::string_view text);
};

// The Nth call (1-based) of a host operation fails as failure is defined for it; with
// andLater, every call from the Nth on fails.
struct Fault {
    std::string operation; // a TvHostInterface field name, e.g. "OpenDocument"
    int call = 1;
    bool andLater = false;

    // "OP:N" or "OP:N+"; null for an unknown operation or one that cannot fail.
    static std::optional<Fault> parse(std::string_view text);
};

// The module kit's Nth operation of a kind fails (TV_KIT_FAULT_*); n = 0 turns it off.
struct KitFault {
    int32_t kind = 0;
    int32_t n = 0;

    // "KIND:N", KIND a word of host/kit_faults.def or its number; null when invalid.
    static std::optional<KitFault> parse(std::string_view text);
};

struct HostOptions {
    std::string modulePath; // empty: the module beside the running executable
    std::string samples;    // GUI face: the sample tree's folder, which the host window names
    MenuSetup menu = *MenuSetup::parse("items");
    std::vector<Fault> faults;       // host operation faults, active from loading on
    std::vector<KitFault> kitFaults; // set right after registration, before Initialize
    // Initialize's code; null: Initialize is not called.
    std::optional<int32_t> initializeCode = TV_INITIALIZE_STARTED;
    std::vector<std::string> answers; // chooser answers queued before the run ("cancel")
    std::ostream* out = nullptr;      // what the scripted user prints; null: only kept
    std::ostream* err = nullptr;      // "alert: TEXT" lines and run errors; null: only kept
    bool showProgress = false;        // one updating progress line on err during a batch
    std::string tracePath;            // written at the end of every run and at unload
    bool keepTrace = true;            // keep trace lines (needed for tracePath); off saves memory
    bool keepRecords = true;          // keep openRecords / saveRecords with copies of the lists
    // Keep every text, enabled and state value given to each item (DialogRecord::texts,
    // enabled, states; textHistory, enabledHistory): one for each folder and document of a
    // batch. Off, what a run keeps does not grow with the tree; the watch sees each value live.
    bool keepHistory = true;
    // Documents that the user opens in the host once the module has initialized, as the
    // script's `open` does (--open-document): platform paths. Each is marked changed.
    std::vector<std::string> userDocuments;
    // The Win32 face: real windows made by the system's dialog manager (Windows only).
    bool gui = false;
    // Called by the script's `inspect NAME` with the innermost window (an HWND under the
    // GUI face, null headless), and by the GUI face: "alert" with each alert box before it
    // closes in a scripted run, "open N" just before the window of dialog number N is made
    // (null), "shown N" once it shows, before its modal loop.
    std::function<void(const std::string& name, void* window)> inspect;
};

// ---- what the host recorded ---------------------------------------------------------------

// One entry of a parameter list, copied when the module passed the list.
struct ParamEntry {
    int32_t property = 0;
    int32_t type = 0; // TV_PARAM_INT or TV_PARAM_STRING
    int32_t intValue = 0;
    std::optional<std::string> stringValue; // null: "string, none"
    bool operator==(const ParamEntry&) const = default;
};
using ParamSnapshot = std::vector<ParamEntry>;

// Value of a property in a snapshot (first entry of that property), null when absent.
std::optional<int32_t> IntParam(const ParamSnapshot& list, int32_t property);

struct OpenRecord {
    std::string path;      // as the module passed it
    ParamSnapshot params;  // the list as passed
    TvHostId document = 0; // the result
    std::string outcome;   // "opened", or why not ("not a document", "missing fonts", ...)
    bool window = false;   // the document handed back is shown in a window
    bool recent = false;   // this open added the file to the host's recent files list
};

struct SaveRecord {
    TvHostId document = 0;
    std::string path;     // as the module passed it
    ParamSnapshot params; // the list as passed
    int32_t result = 0;
    std::string outcome; // "saved as MIF", or why not
};

// One dialog the module opened with OpenDialogResource, in opening order.
struct DialogRecord {
    TvHostId id = 0;
    std::string resource;      // the name the module asked for, as given
    std::vector<int32_t> runs; // the dialog number of each RunModalDialog of it
    bool closed = false;       // CloseObject succeeded
    // Per item number, in order: each SetStringProperty TV_PROP_ITEM_TEXT text, each SetIntProperty
    // TV_PROP_ITEM_ENABLED value and each SetIntProperty TV_PROP_ITEM_STATE value that the module
    // gave (none when HostOptions::keepHistory is off).
    std::map<int32_t, std::vector<std::string>> texts;
    std::map<int32_t, std::vector<int32_t>> enabled;
    std::map<int32_t, std::vector<int32_t>> states;
    // The text of every item when each modal run started (item number -> text).
    std::vector<std::map<int32_t, std::string>> textsAtRun;
};

// The module's documents (those its OpenDocument calls opened), and apart from them the
// user's (script `open`, HostOptions::userDocuments).
struct DocumentCounts {
    int openCalls = 0;  // OpenDocument calls
    int opened = 0;     // ... that opened a document
    int closed = 0;     // documents closed with CloseObject
    int saveCalls = 0;  // SaveDocument calls
    int saved = 0;      // ... that wrote the file
    int openNow = 0;    // documents open at this moment
    int maxOpen = 0;    // most documents open at once
    int userOpened = 0; // documents the user opened
    int userClosed = 0; // ... that the module closed with CloseObject
};

// A document open in the host.
struct OpenDocumentState {
    TvHostId id = 0;
    std::string path;     // as opened: by the module's name for it, or as the user gave it
    bool byUser = false;  // the user opened it
    bool changed = false; // it holds changes not saved under its own name (the user's)
};

struct Registration {
    bool registered = false;
    int32_t versionWord = 0;
    std::vector<std::pair<int32_t, std::string>> entries; // the registration list, copied
};

// One line of the Utilities menu.
struct MenuLine {
    bool separator = false;
    std::string name;  // object name ("Separator3", "torvane", ...)
    std::string label; // a command's label; empty for a separator
    int32_t command = 0;
};

// The module beside the running executable: libtorvane.so / torvane.dll.
std::string DefaultModulePath();

} // namespace hostsim

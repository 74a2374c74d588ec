// The scripted user's scenario language: one action a line, triggers that post an action
// when something observable happens, comments with #. See docs/hostsim.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hostsim/formats/keys.h"

namespace hostsim {

enum class Verb {
    Choose,        // choose TEXT: a menu command by name or label
    Open,          // open TEXT: the user opens a document in the host, and changes it
    Type,          // type ITEM TEXT: into a text box of the innermost modal dialog
    Tick,          // tick ITEM: a check box, clicking it when it is not ticked
    Clear,         // clear ITEM: a check box, clicking it when it is ticked
    Click,         // click ITEM [MODIFIERS]: a push button or check box
    Answer,        // answer TEXT | answer cancel: queue the next chooser's answer
    Print,         // print ITEM: the item's text to the output
    ExpectText,    // expect text ITEM TEXT
    ExpectAlert,   // expect alert TEXT: the latest alert
    ExpectEnabled, // expect enabled ITEM 0|1
    ExpectState,   // expect state ITEM 0|1
    ExpectDialog,  // expect dialog NUMBER|none: the innermost modal dialog
    Event,         // event DIALOG ITEM [MODIFIERS]: a raw DialogEvent
    Key,           // key ESC|RETURN|TAB: a key pressed in the innermost modal dialog
    Shot,          // shot FILE: the innermost window as a PNG image (GUI face)
    Inspect,       // inspect NAME: hands the innermost window to HostOptions::inspect
};

struct Action {
    Verb verb = Verb::Click;
    int32_t item = 0;    // ITEM, DIALOG for Event and ExpectDialog (-1: none), the key of Key
    int32_t value = 0;   // MODIFIERS, the expected 0|1, or ITEM for Event
    int32_t extra = 0;   // MODIFIERS for Event
    std::string text;    // TEXT, the FILE of Shot, the NAME of Inspect
    bool cancel = false; // Answer: cancel instead of a path
    int line = 0;        // 1-based line of the script
    std::string source;  // the line as written, for messages
};

enum class TriggerKind {
    Call,  // on call OPERATION [N] ACTION: the Nth call of a host operation
    Pump,  // on pump [N] ACTION: the Nth message pump of the module (off Windows)
    Text,  // on text ITEM TEXT [N] ACTION: an item given TEXT ("...*" matches a prefix)
    Open,  // on open DIALOG [N] ACTION: the Nth modal run of that dialog number
    Alert, // on alert [N] ACTION: the Nth alert
};

struct Trigger {
    TriggerKind kind = TriggerKind::Call;
    std::string operation; // Call
    int32_t item = 0;      // Text: item number; Open: dialog number
    std::string text;      // Text
    int count = 1;         // N
    Action action;
    int seen = 0;
    bool fired = false;

    // Whether a text given to an item matches this trigger's text.
    bool matchesText(std::string_view given) const;
};

struct Script {
    std::vector<Action> actions;
    std::vector<Trigger> triggers;
};

// Parses a script; null with error ("line N: ...") on the first bad line.
std::optional<Script> ParseScript(std::string_view text, std::string* error = nullptr);

// A quoted string for the script language, escaped so that ParseScript reads it back.
std::string ScriptQuote(std::string_view text);

// "click 15" and the like, for messages.
std::string Describe(const Action& action);

} // namespace hostsim

// Fuzzes the scripted user's language: the input as a script, which the parser takes or
// refuses with the line at fault, and the input as a text, which ScriptQuote quotes so that
// the parser gives it back byte for byte wherever a text goes.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hostsim/formats/script.h"

namespace {

void Check(bool ok, const char* what, const std::string& script)
{
    if (!ok) {
        std::fprintf(stderr, "script: %s\n--- script ---\n%s\n", what, script.c_str());
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace hostsim;
    const std::string input(reinterpret_cast<const char*>(data), size);

    std::string error;
    if (const auto script = ParseScript(input, &error)) {
        for (const Action& a : script->actions) {
            Check(a.line >= 1, "an action without its line", input);
            Check(!Describe(a).empty(), "an action that describes as nothing", input);
        }
        for (const Trigger& t : script->triggers) {
            Check(t.count >= 1, "a trigger that counts from below 1", input);
            Check(t.action.verb != Verb::Choose, "a trigger that chooses a command", input);
        }
    } else {
        Check(error.rfind("line ", 0) == 0, "a script refused without its line", input);
    }

    const std::string quoted = ScriptQuote(input);
    const std::string lines = "type 2 " + quoted + "\nanswer " + quoted + "\non text 9 " + quoted +
                              " 2 expect text 11 " + quoted + "\n";
    error.clear();
    const auto script = ParseScript(lines, &error);
    Check(script.has_value(), ("a quoted text does not parse: " + error).c_str(), lines);
    Check(script->actions.size() == 2 && script->triggers.size() == 1, "lines lost", lines);
    Check(script->actions[0].verb == Verb::Type && script->actions[0].text == input,
          "a typed text changed", lines);
    Check(script->actions[1].verb == Verb::Answer && !script->actions[1].cancel &&
              script->actions[1].text == input,
          "an answer changed", lines);
    const Trigger& t = script->triggers[0];
    Check(t.kind == TriggerKind::Text && t.text == input && t.count == 2 &&
              t.action.verb == Verb::ExpectText && t.action.text == input,
          "a trigger's texts changed", lines);
    return 0;
}

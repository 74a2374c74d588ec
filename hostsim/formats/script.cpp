// Parsing the scripted user's scenario language.
#include "hostsim/formats/script.h"

#include <cctype>
#include <climits>

#include "hostsim/formats/text_util.h"

namespace hostsim {

namespace {

// Turns scenario text into actions and triggers, one line at a time, and renders an action back as
// text for messages. A line is cut into tokens by Tokenize, then a LineParser consumes them from
// left to right; a leading bare "on" selects the trigger grammar, which ends in the same action
// grammar. Problems travel as a false return plus a message in a string owned by ParseScript,
// which adds the line number and stops at the first bad line. The quoted flag stays with the token
// so that a number or a word such as cancel can be told from literal text spelled the same way.
struct Token {
    std::string text;
    bool quoted = false;
};

// Splits a line into tokens: bare words, or double-quoted strings with C escapes. A '#'
// outside quotes at the start of a token begins a comment.
bool Tokenize(std::string_view line, std::vector<Token>& tokens, std::string& error)
{
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        if (c == '#')
            return true;
        Token t;
        if (c != '"') {
            // Quotes and backslashes inside a bare word are ordinary characters: C:\a stays as
            // written, and a"b c" becomes the two tokens a"b and c".
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r')
                t.text += line[i++];
            tokens.push_back(std::move(t));
            continue;
        }
        t.quoted = true;
        ++i;
        for (;;) {
            if (i >= line.size()) {
                error = "unterminated string";
                return false;
            }
            const char d = line[i++];
            if (d == '"')
                break;
            if (d != '\\') {
                t.text += d;
                continue;
            }
            // A backslash as the last byte has nothing to escape. Lines are split before this
            // point, so a string cannot run on to the next one.
            if (i >= line.size()) {
                error = "unterminated string";
                return false;
            }
            const char e = line[i++];
            switch (e) {
            case 'n':
                t.text += '\n';
                break;
            case 'r':
                t.text += '\r';
                break;
            case 't':
                t.text += '\t';
                break;
            case '\\':
                t.text += '\\';
                break;
            case '"':
                t.text += '"';
                break;
            case '\'':
                t.text += '\'';
                break;
            // At most two hex digits are taken, so \x414 is the byte 0x41 followed by the
            // character 4.
            case 'x': {
                int value = 0, digits = 0;
                while (digits < 2 && i < line.size() &&
                       std::isxdigit(static_cast<unsigned char>(line[i]))) {
                    const char h = line[i++];
                    // Setting bit 0x20 folds A-F onto a-f. For \x4F, the first digit gives 4 and
                    // the second 4 * 16 + 15 = 79.
                    value = value * 16 + (h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
                    ++digits;
                }
                if (digits == 0) {
                    error = "\\x without hex digits";
                    return false;
                }
                t.text += static_cast<char>(value);
                break;
            }
            default:
                // One to three octal digits, the first already held in e: \101 is (1 * 8 + 0) * 8
                // + 1 = 65.
                if (e >= '0' && e <= '7') {
                    int value = e - '0', digits = 1;
                    while (digits < 3 && i < line.size() && line[i] >= '0' && line[i] <= '7') {
                        value = value * 8 + (line[i++] - '0');
                        ++digits;
                    }
                    // Three octal digits can reach 511, more than a byte holds; the mask keeps the
                    // low eight bits, so \777 becomes 0xFF.
                    t.text += static_cast<char>(value & 0xFF);
                    break;
                }
                error = std::string("unknown escape \\") + e;
                return false;
            }
        }
        // An empty string still yields a token, so "" can stand for empty text. No blank is needed
        // after the closing quote: "a"b gives two tokens.
        tokens.push_back(std::move(t));
    }
    return true;
}

// A cursor over the tokens of one line. The reading methods return false through fail(), so a
// grammar rule is a chain of && that stops at the first problem with its message in place. The
// error string belongs to the caller and must outlive the parser.
class LineParser {
  public:
    LineParser(std::vector<Token> tokens, std::string& error)
        : tokens_(std::move(tokens)), error_(error)
    {
    }

    bool atEnd() const { return pos_ >= tokens_.size(); }

    // Takes the next token whether quoted or not, so text without blanks may be written bare. The
    // what argument serves the error message alone.
    bool word(std::string& out, const char* what)
    {
        if (atEnd())
            return fail(std::string("missing ") + what);
        out = tokens_[pos_++].text;
        return true;
    }
    bool integer(int32_t& out, const char* what)
    {
        if (atEnd())
            return fail(std::string("missing ") + what);
        const Token& t = tokens_[pos_];
        // Quoted digits are refused, which keeps text and numbers apart. ParseInteger yields a
        // wider type, so the int32_t range is checked before the cast; 99999999999 gets the same
        // message as a word would.
        const auto v = t.quoted ? std::nullopt : ParseInteger(t.text);
        if (!v || *v < INT32_MIN || *v > INT32_MAX)
            return fail(std::string(what) + " must be an integer, not '" + t.text + "'");
        out = static_cast<int32_t>(*v);
        ++pos_;
        return true;
    }
    // An integer if the next token is one; otherwise leaves out unchanged.
    bool optionalInteger(int32_t& out)
    {
        if (atEnd() || tokens_[pos_].quoted)
            return true;
        const auto v = ParseInteger(tokens_[pos_].text);
        // A word here is not an error: it stays unread for the next rule. In "on pump click 15"
        // the count keeps its default and click is then read as the action's verb.
        if (!v)
            return true;
        if (*v < INT32_MIN || *v > INT32_MAX)
            return fail("integer out of range: " + tokens_[pos_].text);
        out = static_cast<int32_t>(*v);
        ++pos_;
        return true;
    }
    // Looks without consuming, so the caller has to advance pos_ itself after a match.
    bool peekIs(const char* bare) const
    {
        return !atEnd() && !tokens_[pos_].quoted && tokens_[pos_].text == bare;
    }
    // Rejects leftover tokens. In "click 3 4 5" the item takes 3 and the modifiers take 4, so 5 is
    // reported.
    bool end()
    {
        if (!atEnd())
            return fail("unexpected '" + tokens_[pos_].text + "'");
        return true;
    }
    // Returns false so that a rule can report and leave in one return statement.
    bool fail(std::string message)
    {
        error_ = std::move(message);
        return false;
    }

    // Picks the operands by verb and finishes each accepted form with end(). On failure the action
    // may be partly filled, so callers must discard it.
    bool action(Action& a)
    {
        std::string verb;
        if (!word(verb, "action"))
            return false;
        if (verb == "choose") {
            a.verb = Verb::Choose;
            return word(a.text, "command") && end();
        }
        if (verb == "open") {
            a.verb = Verb::Open;
            return word(a.text, "document") && end();
        }
        if (verb == "type") {
            a.verb = Verb::Type;
            return integer(a.item, "item") && word(a.text, "text") && end();
        }
        if (verb == "tick" || verb == "clear") {
            a.verb = verb == "tick" ? Verb::Tick : Verb::Clear;
            return integer(a.item, "item") && end();
        }
        if (verb == "click") {
            a.verb = Verb::Click;
            return integer(a.item, "item") && optionalInteger(a.value) && end();
        }
        if (verb == "answer") {
            a.verb = Verb::Answer;
            // The keyword has to be bare; a quoted "cancel" falls through to word() and becomes a
            // path.
            if (peekIs("cancel")) {
                a.cancel = true;
                ++pos_;
                return end();
            }
            return word(a.text, "path") && end();
        }
        if (verb == "print") {
            a.verb = Verb::Print;
            return integer(a.item, "item") && end();
        }
        if (verb == "event") {
            a.verb = Verb::Event;
            return integer(a.item, "dialog") && integer(a.value, "item") &&
                   optionalInteger(a.extra) && end();
        }
        if (verb == "key") {
            a.verb = Verb::Key;
            std::string key;
            if (!word(key, "key"))
                return false;
            // Key names are case-sensitive. The key code goes into item, where Describe looks it
            // up again.
            if (key == "ESC")
                a.item = kKeyEscape;
            else if (key == "RETURN")
                a.item = kKeyReturn;
            else if (key == "TAB")
                a.item = kKeyTab;
            else
                return fail("unknown key '" + key + "' (ESC, RETURN or TAB)");
            return end();
        }
        if (verb == "shot" || verb == "inspect") {
            a.verb = verb == "shot" ? Verb::Shot : Verb::Inspect;
            return word(a.text, verb == "shot" ? "file" : "name") && end();
        }
        if (verb == "expect") {
            std::string what;
            if (!word(what, "what to expect"))
                return false;
            if (what == "text") {
                a.verb = Verb::ExpectText;
                return integer(a.item, "item") && word(a.text, "text") && end();
            }
            if (what == "alert") {
                a.verb = Verb::ExpectAlert;
                return word(a.text, "text") && end();
            }
            if (what == "enabled" || what == "state") {
                a.verb = what == "enabled" ? Verb::ExpectEnabled : Verb::ExpectState;
                return integer(a.item, "item") && integer(a.value, "0 or 1") && end();
            }
            if (what == "dialog") {
                a.verb = Verb::ExpectDialog;
                // A quoted "none" does not match here and goes on to integer(), which refuses
                // quoted tokens.
                if (peekIs("none")) {
                    a.item = -1;
                    ++pos_;
                    return end();
                }
                return integer(a.item, "dialog number") && end();
            }
            return fail("unknown expectation '" + what + "'");
        }
        return fail("unknown action '" + verb + "'");
    }

    // Reads what follows "on", which ParseScript has already removed: the condition, an optional
    // count, then the action. The count can be left out without ambiguity because no verb reads as
    // an integer.
    bool trigger(Trigger& t)
    {
        std::string kind;
        if (!word(kind, "trigger"))
            return false;
        int32_t count = 1;
        if (kind == "call") {
            t.kind = TriggerKind::Call;
            if (!word(t.operation, "operation") || !optionalInteger(count))
                return false;
        } else if (kind == "pump") {
            t.kind = TriggerKind::Pump;
            if (!optionalInteger(count))
                return false;
        } else if (kind == "text") {
            t.kind = TriggerKind::Text;
            // The order decides which number is which: in "on text 9 "abc*" 2 click 15", 9 is the
            // item, 2 the count, and 15 belongs to the action.
            if (!integer(t.item, "item") || !word(t.text, "text") || !optionalInteger(count))
                return false;
        } else if (kind == "open") {
            t.kind = TriggerKind::Open;
            if (!integer(t.item, "dialog number") || !optionalInteger(count))
                return false;
        } else if (kind == "alert") {
            t.kind = TriggerKind::Alert;
            if (!optionalInteger(count))
                return false;
        } else {
            return fail("unknown trigger '" + kind + "'");
        }
        // Checked once after the branches so that it covers all trigger kinds; an omitted count is
        // 1 and passes.
        if (count < 1)
            return fail("the count of a trigger starts at 1");
        t.count = count;
        if (!action(t.action))
            return false;
        // Tested after the whole action has parsed, so a malformed choose or open reports its own
        // syntax error first.
        if (t.action.verb == Verb::Choose)
            return fail("a trigger cannot choose a command");
        if (t.action.verb == Verb::Open)
            return fail("a trigger cannot open a document");
        return true;
    }

  private:
    std::vector<Token> tokens_;
    // Index of the next unread token; it only moves forward.
    size_t pos_ = 0;
    std::string& error_;
};

} // namespace

bool Trigger::matchesText(std::string_view given) const
{
    // A lone * leaves an empty prefix and matches any text. substr clamps to the length of given,
    // so a text shorter than the prefix compares unequal instead of throwing.
    if (!text.empty() && text.back() == '*')
        return given.substr(0, text.size() - 1) ==
               std::string_view(text).substr(0, text.size() - 1);
    return given == text;
}

std::optional<Script> ParseScript(std::string_view text, std::string* error)
{
    Script script;
    int lineNumber = 0;
    for (const std::string& line : Split(text, '\n')) {
        // Counted before blank lines are skipped, so the numbers agree with the script as written.
        ++lineNumber;
        std::string problem;
        std::vector<Token> tokens;
        // Captures by reference: problem is read when failed() is called, after the tokenizer or
        // parser has filled it.
        auto failed = [&]() -> std::optional<Script> {
            if (error != nullptr)
                *error = "line " + std::to_string(lineNumber) + ": " + problem;
            return std::nullopt;
        };
        if (!Tokenize(line, tokens, problem))
            return failed();
        // Blank lines, comment lines and the empty piece after a final newline end up here.
        if (tokens.empty())
            continue;
        // Copied from the raw line rather than rebuilt from tokens, so quoting and trailing
        // comments survive in messages.
        std::string source = line;
        while (!source.empty() && (source.back() == '\r' || source.back() == ' '))
            source.pop_back();
        // Settled before the tokens are moved into the parser. Dropping "on" lets both grammars
        // start at the first remaining token.
        const bool isTrigger = !tokens[0].quoted && tokens[0].text == "on";
        if (isTrigger)
            tokens.erase(tokens.begin());
        LineParser p(std::move(tokens), problem);
        if (isTrigger) {
            Trigger t;
            if (!p.trigger(t))
                return failed();
            t.action.line = lineNumber;
            // The action carries the whole line, so Describe shows a triggered action together
            // with its "on" condition.
            t.action.source = source;
            script.triggers.push_back(std::move(t));
        } else {
            Action a;
            if (!p.action(a))
                return failed();
            a.line = lineNumber;
            a.source = source;
            script.actions.push_back(std::move(a));
        }
    }
    return script;
}

std::string ScriptQuote(std::string_view text)
{
    // The escapes that Quote writes are all ones that Tokenize reads.
    return Quote(text);
}

// Parsed actions return their source line; the switch serves actions built without one. It leaves
// out the modifiers of Click and Event, so its text suits messages rather than parsing again.
std::string Describe(const Action& action)
{
    if (!action.source.empty())
        return action.source;
    switch (action.verb) {
    case Verb::Choose:
        return "choose " + Quote(action.text);
    case Verb::Open:
        return "open " + Quote(action.text);
    case Verb::Type:
        return "type " + std::to_string(action.item) + " " + Quote(action.text);
    case Verb::Tick:
        return "tick " + std::to_string(action.item);
    case Verb::Clear:
        return "clear " + std::to_string(action.item);
    case Verb::Click:
        return "click " + std::to_string(action.item);
    case Verb::Answer:
        // The path is quoted so that a file called cancel stays distinct from the keyword.
        return action.cancel ? "answer cancel" : "answer " + Quote(action.text);
    case Verb::Print:
        return "print " + std::to_string(action.item);
    case Verb::ExpectText:
        return "expect text " + std::to_string(action.item) + " " + Quote(action.text);
    case Verb::ExpectAlert:
        return "expect alert " + Quote(action.text);
    case Verb::ExpectEnabled:
        return "expect enabled " + std::to_string(action.item) + " " + std::to_string(action.value);
    case Verb::ExpectState:
        return "expect state " + std::to_string(action.item) + " " + std::to_string(action.value);
    case Verb::ExpectDialog:
        return "expect dialog " + std::to_string(action.item);
    case Verb::Event:
        return "event " + std::to_string(action.item) + " " + std::to_string(action.value);
    case Verb::Key:
        return std::string("key ") + (action.item == kKeyEscape   ? "ESC"
                                      : action.item == kKeyReturn ? "RETURN"
                                                                  : "TAB");
    case Verb::Shot:
        return "shot " + Quote(action.text);
    case Verb::Inspect:
        return "inspect " + Quote(action.text);
    }
    // Reached only by a value outside the enumerators, since the switch handles all of them.
    return "?";
}

} // namespace hostsim

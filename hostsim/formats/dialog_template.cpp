// Dialog resources: reading and writing the classic dialog template and the companion data.
#include "hostsim/formats/dialog_template.h"

#include <algorithm>

namespace hostsim {

namespace {

// ---- reading --------------------------------------------------------------------------

// A cursor over little-endian bytes that fails, and stays failed, on the first read past
// the end.
class Reader {
  public:
    // The reader only views the bytes, so the caller's buffer must outlive it. Failure is kept as
    // a state rather than thrown, so the parsers can read a run of fields and test ok() once.
    explicit Reader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    size_t position() const { return pos_; }
    size_t remaining() const { return ok_ ? bytes_.size() - pos_ : 0; }

    uint16_t word()
    {
        if (!need(2))
            return 0;
        const uint16_t v = static_cast<uint16_t>(bytes_[pos_] | (bytes_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    // Low word first: 78 56 34 12 gives 0x12345678. The two reads are separate statements because
    // the order of two calls inside one expression is not fixed.
    uint32_t dword()
    {
        const uint32_t low = word();
        const uint32_t high = word();
        return low | (high << 16);
    }
    int16_t shortValue() { return static_cast<int16_t>(word()); }

    // A NUL-terminated UTF-16 string, as 8-bit text.
    std::string wideString()
    {
        std::string s;
        for (;;) {
            const uint16_t c = word();
            // Input that ends before the NUL leaves the reader failed, and the partial text
            // returned must then be discarded.
            if (!ok_ || c == 0)
                return s;
            // The conversion loses characters: 0x00E9 stays as byte E9, but 0x20AC becomes '?',
            // and a surrogate pair becomes two.
            s += c < 0x100 ? static_cast<char>(c) : '?';
        }
    }
    NameOrOrdinal nameOrOrdinal()
    {
        NameOrOrdinal v;
        if (!need(2))
            return v;
        // The first word is only peeked at. 0xFFFF announces an ordinal in the next word; anything
        // else is already the string's first character, so wideString must read it again. A first
        // word of 0 is an empty name.
        if (bytes_[pos_] == 0xFF && bytes_[pos_ + 1] == 0xFF) {
            pos_ += 2;
            // Ordinal 0 must not get through: the rest of this code takes it to mean "identified
            // by name".
            v.ordinal = word();
            if (v.ordinal == 0)
                ok_ = false; // an atom of 0 names nothing
        } else {
            v.name = wideString();
        }
        return v;
    }
    // A NUL-terminated 8-bit string.
    std::string narrowString()
    {
        std::string s;
        for (;;) {
            if (!need(1))
                return s;
            const char c = static_cast<char>(bytes_[pos_++]);
            if (c == '\0')
                return s;
            s += c;
        }
    }
    std::vector<uint8_t> take(size_t n)
    {
        if (!need(n))
            return {};
        std::vector<uint8_t> v(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_),
                               bytes_.begin() + static_cast<std::ptrdiff_t>(pos_ + n));
        pos_ += n;
        return v;
    }
    void alignTo4()
    {
        // Rounds up to a multiple of 4 counted from the start of the bytes, not from a memory
        // address: 5 becomes 8, and 8 stays 8.
        const size_t aligned = (pos_ + 3) & ~size_t{3};
        if (aligned > bytes_.size())
            ok_ = false;
        else
            pos_ = aligned;
    }
    // Only zero padding, less than a DWORD, may follow the data.
    bool atEndBarPadding() const
    {
        // With pos_ at 61 of 64 bytes, three zeros pass; from 60, four bytes are refused even if
        // all are zero.
        if (!ok_ || bytes_.size() - pos_ > 3)
            return false;
        return std::all_of(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), bytes_.end(),
                           [](uint8_t b) { return b == 0; });
    }

  private:
    bool need(size_t n)
    {
        // pos_ never exceeds the size, so the subtraction cannot wrap, whereas pos_ + n could
        // overflow for a huge n. Nothing sets ok_ back to true, which makes the failure stick.
        if (!ok_ || bytes_.size() - pos_ < n)
            ok_ = false;
        return ok_;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
    bool ok_ = true;
};

// T appears only in the return type, so callers have to name it. A null error just drops the
// message.
template <typename T> std::optional<T> Fail(std::string* error, std::string message)
{
    if (error != nullptr)
        *error = std::move(message);
    return std::nullopt;
}

// A nonzero ordinal decides alone and the name is then ignored. Otherwise the name is compared
// without regard to ASCII case, so "Button" matches "BUTTON".
bool IsClass(const NameOrOrdinal& cls, uint16_t atom, const char* name)
{
    if (cls.ordinal != 0)
        return cls.ordinal == atom;
    if (cls.name.size() != std::char_traits<char>::length(name))
        return false;
    for (size_t i = 0; i < cls.name.size(); i++) {
        // Only the template's name is folded to upper case, so the name passed in must already be
        // upper case.
        char c = cls.name[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c != name[i])
            return false;
    }
    return true;
}

// Whether a control of the template can be an item of the companion record's kind.
bool KindFits(ItemKind kind, const TemplateControl& c, const CompanionRecord& record)
{
    // The control type sits in the low bits of the style, four for buttons and five for statics.
    // The rest are flags: 0x50010003 & 0xF is 3, an automatic check box.
    const uint32_t buttonType = c.style & 0xF;
    const uint32_t staticType = c.style & 0x1F;
    switch (kind) {
    case ItemKind::TextBox:
        return IsClass(c.windowClass, kClassEdit, "EDIT");
    case ItemKind::PushButton:
        // Types 0 and 1 are the plain and the default push button.
        return IsClass(c.windowClass, kClassButton, "BUTTON") && buttonType <= 1;
    case ItemKind::CheckBox:
        // word A = 1 is what marks a check box for the host.
        return IsClass(c.windowClass, kClassButton, "BUTTON") && record.wordA == 1 &&
               (buttonType == 2 || buttonType == 3 || buttonType == 5 || buttonType == 6);
    case ItemKind::Label:
        // The static's type is not examined, so a label record also accepts a static drawn as a
        // frame.
        return IsClass(c.windowClass, kClassStatic, "STATIC");
    case ItemKind::Frame:
        // 7 to 9 are the black, gray and white frames, 0x12 the etched one.
        return IsClass(c.windowClass, kClassStatic, "STATIC") &&
               ((staticType >= 7 && staticType <= 9) || staticType == 0x12);
    }
    return false;
}

// Tested on the raw number before it is cast to ItemKind, so KindFits sees none of the gaps such
// as 3 or 6.
bool KnownKind(uint16_t kind)
{
    return kind == 1 || kind == 2 || kind == 4 || kind == 5 || kind == 9;
}

// ---- writing --------------------------------------------------------------------------

class Writer {
  public:
    void word(uint16_t v)
    {
        bytes_.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void dword(uint32_t v)
    {
        word(static_cast<uint16_t>(v & 0xFFFF));
        word(static_cast<uint16_t>(v >> 16));
    }
    void wideString(const std::string& s)
    {
        // Without the cast through unsigned char, byte E9 would be sign-extended to 0xFFE9 where
        // char is signed.
        for (const char c : s)
            word(static_cast<unsigned char>(c));
        word(0);
    }
    // The inverse of the reader's nameOrOrdinal: an empty name becomes a single zero word, which
    // reads back as an empty name.
    void nameOrOrdinal(const NameOrOrdinal& v)
    {
        if (v.ordinal != 0) {
            word(0xFFFF);
            word(v.ordinal);
        } else {
            wideString(v.name);
        }
    }
    void narrowString(const std::string& s)
    {
        bytes_.insert(bytes_.end(), s.begin(), s.end());
        bytes_.push_back(0);
    }
    void alignTo4()
    {
        // Aligns to the start of the buffer, as the reader does, so the template has to begin at
        // the writer's first byte.
        while (bytes_.size() % 4 != 0)
            bytes_.push_back(0);
    }
    void append(const std::vector<uint8_t>& v) { bytes_.insert(bytes_.end(), v.begin(), v.end()); }
    // Moves the buffer out, so this is the last call on a writer.
    std::vector<uint8_t> take() { return std::move(bytes_); }

  private:
    std::vector<uint8_t> bytes_;
};

} // namespace

std::optional<DialogTemplate> ParseDialogTemplate(std::span<const uint8_t> bytes,
                                                  std::string* error)
{
    Reader r(bytes);
    DialogTemplate d;
    d.style = r.dword();
    d.exStyle = r.dword();
    // An extended template starts with the words 1 and 0xFFFF, which read as one dword give
    // 0xFFFF0001. It has to be caught before the next field, because its layout differs from here
    // on.
    if (r.ok() && (d.style & 0xFFFF0000u) == 0xFFFF0000u)
        return Fail<DialogTemplate>(error, "extended dialog template (DLGTEMPLATEEX)");
    // The count is not checked against the size: one that is too large fails in the loop at the
    // first control that is missing.
    const uint16_t count = r.word();
    d.x = r.shortValue();
    d.y = r.shortValue();
    d.cx = r.shortValue();
    d.cy = r.shortValue();
    d.menu = r.nameOrOrdinal();
    d.windowClass = r.nameOrOrdinal();
    d.title = r.wideString();
    // The font fields exist only when this style bit is set. Reading them regardless would swallow
    // the start of the first control.
    if (d.style & kStyleSetFont) {
        d.pointSize = r.word();
        d.font = r.wideString();
    }
    if (!r.ok())
        return Fail<DialogTemplate>(error, "dialog template header cut short");
    for (uint16_t i = 0; i < count; i++) {
        // Each control starts on a DWORD boundary, but the padding comes before it, so bytes after
        // the last control are left to atEndBarPadding.
        r.alignTo4();
        TemplateControl c;
        c.style = r.dword();
        c.exStyle = r.dword();
        c.x = r.shortValue();
        c.y = r.shortValue();
        c.cx = r.shortValue();
        c.cy = r.shortValue();
        c.id = r.word();
        c.windowClass = r.nameOrOrdinal();
        c.text = r.nameOrOrdinal();
        // The size counts its own word.
        const uint16_t extra = r.word();
        // A size of 1 cannot hold its own two-byte word. 0 means no data, and 6 means four bytes
        // follow.
        if (extra == 1)
            return Fail<DialogTemplate>(error,
                                        "control " + std::to_string(i) + ": creation data size 1");
        if (extra >= 2)
            c.creationData = r.take(extra - 2u);
        if (!r.ok())
            return Fail<DialogTemplate>(error, "control " + std::to_string(i) + " cut short");
        d.controls.push_back(std::move(c));
    }
    // The reader is still good here, so a refusal can only mean surplus bytes, and remaining()
    // gives their true number.
    if (!r.atEndBarPadding())
        return Fail<DialogTemplate>(error, std::to_string(r.remaining()) +
                                               " bytes after the last control");
    return d;
}

std::optional<CompanionData> ParseCompanionData(std::span<const uint8_t> bytes, std::string* error)
{
    Reader r(bytes);
    CompanionData data;
    for (uint16_t& w : data.words)
        w = r.word();
    data.helpLink = r.narrowString();
    if (!r.ok())
        return Fail<CompanionData>(error, "companion data header cut short");
    // The fourth header word is the number of records.
    const uint16_t count = data.words[3];
    for (uint16_t i = 0; i < count; i++) {
        CompanionRecord rec;
        rec.controlId = r.word();
        rec.kind = r.word();
        rec.wordA = r.word();
        rec.wordB = r.word();
        rec.text = r.narrowString();
        // Tested per record, so that a wrong count stops at the first record missing and the
        // message names it. Records are packed, with no alignment between them.
        if (!r.ok())
            return Fail<CompanionData>(error,
                                       "companion record " + std::to_string(i) + " cut short");
        data.records.push_back(std::move(rec));
    }
    if (!r.atEndBarPadding())
        return Fail<CompanionData>(error, std::to_string(r.remaining()) +
                                              " bytes after the last companion record");
    return data;
}

// Joins the two resources by control id: record n belongs to the control with id kFirstControlId +
// n, wherever that control stands in the template. Items come out in record order, and the first
// mismatch refuses the whole dialog.
std::optional<std::vector<DialogItemSpec>>
BuildDialogItems(const DialogTemplate& dialog, const CompanionData& companion, std::string* error)
{
    using Items = std::vector<DialogItemSpec>;
    const size_t count = dialog.controls.size();
    if (companion.records.size() != count)
        return Fail<Items>(error, "template has " + std::to_string(count) +
                                      " controls, companion data " +
                                      std::to_string(companion.records.size()) + " records");
    // The third header word is the default button's index into the records. Its range is tested
    // before it is used: with 3 controls, 3 is refused. An empty dialog skips the test, having no
    // valid index.
    if (count > 0 &&
        (companion.words[2] >= count ||
         companion.records[companion.words[2]].kind != static_cast<uint16_t>(ItemKind::PushButton)))
        return Fail<Items>(error, "default button " + std::to_string(companion.words[2]) +
                                      " is not a push button of the dialog");
    Items items;
    for (size_t n = 0; n < count; n++) {
        const CompanionRecord& rec = companion.records[n];
        const uint32_t id = kFirstControlId + n;
        if (rec.controlId != id)
            return Fail<Items>(error, "record " + std::to_string(n) + " names control " +
                                          std::to_string(rec.controlId) + ", not " +
                                          std::to_string(id));
        const TemplateControl* control = nullptr;
        // The scan goes on after a match to find duplicate ids. As the counts are equal and each
        // expected id must occur exactly once, no control can be left without a record.
        for (const TemplateControl& c : dialog.controls) {
            if (c.id != id)
                continue;
            if (control != nullptr)
                return Fail<Items>(error, "two controls with id " + std::to_string(id));
            control = &c;
        }
        if (control == nullptr)
            return Fail<Items>(error, "no control with id " + std::to_string(id));
        if (!KnownKind(rec.kind))
            return Fail<Items>(error, "record " + std::to_string(n) + ": unknown kind " +
                                          std::to_string(rec.kind));
        const auto kind = static_cast<ItemKind>(rec.kind);
        if (!KindFits(kind, *control, rec))
            return Fail<Items>(error, "record " + std::to_string(n) + ": kind " +
                                          std::to_string(rec.kind) + " does not fit control " +
                                          std::to_string(id));
        DialogItemSpec item;
        // The item number is the record's index from 0, not the control id.
        item.number = static_cast<int32_t>(n);
        item.kind = kind;
        // A control whose text is an ordinal refers to a resource, so its item starts with empty
        // text.
        item.text = control->text.ordinal != 0 ? std::string() : control->text.name;
        item.enabled = (control->style & kStyleDisabled) == 0;
        items.push_back(std::move(item));
    }
    return items;
}

// Writes the fields in the order ParseDialogTemplate reads them; the two must change together.
std::vector<uint8_t> EncodeDialogTemplate(const DialogTemplate& dialog)
{
    Writer w;
    w.dword(dialog.style);
    w.dword(dialog.exStyle);
    w.word(static_cast<uint16_t>(dialog.controls.size()));
    // The cast keeps the bits of a negative coordinate: -1 is written as 0xFFFF and shortValue
    // reads it back as -1.
    w.word(static_cast<uint16_t>(dialog.x));
    w.word(static_cast<uint16_t>(dialog.y));
    w.word(static_cast<uint16_t>(dialog.cx));
    w.word(static_cast<uint16_t>(dialog.cy));
    w.nameOrOrdinal(dialog.menu);
    w.nameOrOrdinal(dialog.windowClass);
    w.wideString(dialog.title);
    // The style bit decides, not the font name: with the bit clear, a font held in the structure
    // is not written.
    if (dialog.style & kStyleSetFont) {
        w.word(dialog.pointSize);
        w.wideString(dialog.font);
    }
    for (const TemplateControl& c : dialog.controls) {
        w.alignTo4();
        w.dword(c.style);
        w.dword(c.exStyle);
        w.word(static_cast<uint16_t>(c.x));
        w.word(static_cast<uint16_t>(c.y));
        w.word(static_cast<uint16_t>(c.cx));
        w.word(static_cast<uint16_t>(c.cy));
        w.word(c.id);
        w.nameOrOrdinal(c.windowClass);
        w.nameOrOrdinal(c.text);
        // Empty data is written as size 0, so a control read with size 2 comes back as 0. Four
        // bytes of data are written as size 6.
        if (c.creationData.empty()) {
            w.word(0);
        } else {
            w.word(static_cast<uint16_t>(c.creationData.size() + 2));
            w.append(c.creationData);
        }
    }
    return w.take();
}

// The record count goes out as words[3] stands and is not taken from the records, so whoever adds
// or removes a record must update that word too.
std::vector<uint8_t> EncodeCompanionData(const CompanionData& companion)
{
    Writer w;
    for (const uint16_t v : companion.words)
        w.word(v);
    w.narrowString(companion.helpLink);
    for (const CompanionRecord& rec : companion.records) {
        w.word(rec.controlId);
        w.word(rec.kind);
        w.word(rec.wordA);
        w.word(rec.wordB);
        w.narrowString(rec.text);
    }
    return w.take();
}

} // namespace hostsim

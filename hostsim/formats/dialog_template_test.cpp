// Reading dialog templates and companion data: a template assembled byte by byte, every
// truncation of it, and companion records that do not fit the template.
#include "hostsim/formats/dialog_template.h"

#include <gtest/gtest.h>

namespace hostsim {
namespace {

// A classic template with DS_SETFONT, title "Hi", font 8 "T", and two controls: a push
// button "OK" (id 100) and an empty edit box (id 101). 94 bytes.
const std::vector<uint8_t> kTemplate = {
    0xC0, 0x00, 0xC0, 0x04, 0x00, 0x00, 0x00, 0x00, // style, extended style
    0x02, 0x00,                                     // two controls
    0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x32, 0x00, // 0, 0, 100 x 50
    0x00, 0x00, 0x00, 0x00,                         // no menu, default class
    0x48, 0x00, 0x69, 0x00, 0x00, 0x00,             // "Hi"
    0x08, 0x00, 0x54, 0x00, 0x00, 0x00,             // 8 point "T"
    0x00, 0x00,                                     // to a DWORD boundary
    0x00, 0x00, 0x01, 0x50, 0x00, 0x00, 0x00, 0x00, // control 100: style, extended style
    0x05, 0x00, 0x06, 0x00, 0x14, 0x00, 0x0A, 0x00, // 5, 6, 20 x 10
    0x64, 0x00, 0xFF, 0xFF, 0x80, 0x00,             // id 100, Button
    0x4F, 0x00, 0x4B, 0x00, 0x00, 0x00,             // "OK"
    0x00, 0x00,                                     // no creation data
    0x00, 0x00,                                     // to a DWORD boundary
    0x80, 0x00, 0x81, 0x50, 0x00, 0x00, 0x00, 0x00, // control 101
    0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, //
    0x65, 0x00, 0xFF, 0xFF, 0x81, 0x00,             // id 101, Edit
    0x00, 0x00, 0x00, 0x00,                         // no text, no creation data
};

// Companion data for it: default button item 0, two records.
const std::vector<uint8_t> kCompanion = {
    0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0xFF, 0xFF,
    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 'h',  0x00, // help link "h"
    0x64, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, '-',  '1',  0x00,       // 100: push button
    0x65, 0x00, 0x09, 0x00, 0x00, 0x00, 0xFF, 0xFF, '-',  '1',  0x00,       // 101: text box
};

TEST(DialogTemplate, ReadsAHandMadeTemplate)
{
    std::string error;
    const auto t = ParseDialogTemplate(kTemplate, &error);
    ASSERT_TRUE(t) << error;
    EXPECT_EQ(t->style, 0x04C000C0u);
    EXPECT_EQ(t->cx, 100);
    EXPECT_EQ(t->cy, 50);
    EXPECT_EQ(t->title, "Hi");
    EXPECT_EQ(t->pointSize, 8);
    EXPECT_EQ(t->font, "T");
    ASSERT_EQ(t->controls.size(), 2u);
    EXPECT_EQ(t->controls[0].id, 100);
    EXPECT_EQ(t->controls[0].style, 0x50010000u);
    EXPECT_EQ(t->controls[0].windowClass.ordinal, kClassButton);
    EXPECT_EQ(t->controls[0].text.name, "OK");
    EXPECT_EQ(t->controls[0].x, 5);
    EXPECT_EQ(t->controls[0].cy, 10);
    EXPECT_EQ(t->controls[1].id, 101);
    EXPECT_EQ(t->controls[1].windowClass.ordinal, kClassEdit);
    EXPECT_EQ(t->controls[1].text.name, "");
    // Encoding gives the same bytes back.
    EXPECT_EQ(EncodeDialogTemplate(*t), kTemplate);
}

TEST(DialogTemplate, RejectsEveryTruncationAndTrailingData)
{
    for (size_t n = 0; n < kTemplate.size(); n++) {
        SCOPED_TRACE(n);
        EXPECT_FALSE(ParseDialogTemplate(std::span(kTemplate.data(), n)));
    }
    std::vector<uint8_t> padded = kTemplate;
    padded.insert(padded.end(), {0, 0});
    EXPECT_TRUE(ParseDialogTemplate(padded)) << "zero padding to a DWORD is allowed";
    std::vector<uint8_t> longer = kTemplate;
    longer.insert(longer.end(), {0, 0, 0, 0});
    EXPECT_FALSE(ParseDialogTemplate(longer));
    std::vector<uint8_t> junk = kTemplate;
    junk.push_back(7);
    EXPECT_FALSE(ParseDialogTemplate(junk));
}

TEST(DialogTemplate, RejectsTheExtendedForm)
{
    std::vector<uint8_t> extended = kTemplate;
    extended[0] = 0x01; // dlgVer 1, signature 0xFFFF
    extended[1] = 0x00;
    extended[2] = 0xFF;
    extended[3] = 0xFF;
    std::string error;
    EXPECT_FALSE(ParseDialogTemplate(extended, &error));
    EXPECT_NE(error.find("extended"), std::string::npos) << error;
}

TEST(DialogTemplate, BuildsItemsFromTemplateAndCompanion)
{
    const auto t = ParseDialogTemplate(kTemplate);
    std::string error;
    const auto c = ParseCompanionData(kCompanion, &error);
    ASSERT_TRUE(t && c) << error;
    EXPECT_EQ(c->helpLink, "h");
    ASSERT_EQ(c->records.size(), 2u);
    EXPECT_EQ(c->records[1].wordB, 0xFFFF);
    EXPECT_EQ(c->records[1].text, "-1");
    EXPECT_EQ(EncodeCompanionData(*c), kCompanion);
    for (size_t n = 0; n < kCompanion.size(); n++)
        EXPECT_FALSE(ParseCompanionData(std::span(kCompanion.data(), n))) << n;

    const auto items = BuildDialogItems(*t, *c, &error);
    ASSERT_TRUE(items) << error;
    ASSERT_EQ(items->size(), 2u);
    EXPECT_EQ((*items)[0].kind, ItemKind::PushButton);
    EXPECT_EQ((*items)[0].text, "OK");
    EXPECT_TRUE((*items)[0].enabled);
    EXPECT_EQ((*items)[1].kind, ItemKind::TextBox);
}

TEST(DialogTemplate, RejectsCompanionDataThatDoesNotFit)
{
    const DialogTemplate t = *ParseDialogTemplate(kTemplate);
    const CompanionData good = *ParseCompanionData(kCompanion);
    struct Case {
        const char* name;
        void (*change)(DialogTemplate&, CompanionData&);
    };
    const Case cases[] = {
        {"a record too few", [](DialogTemplate&, CompanionData& c) { c.records.pop_back(); }},
        {"records out of order",
         [](DialogTemplate&, CompanionData& c) { std::swap(c.records[0], c.records[1]); }},
        {"no control 101", [](DialogTemplate& t, CompanionData&) { t.controls[1].id = 102; }},
        {"two controls 100", [](DialogTemplate& t, CompanionData&) { t.controls[1].id = 100; }},
        {"unknown kind", [](DialogTemplate&, CompanionData& c) { c.records[1].kind = 3; }},
        {"text box kind on a button",
         [](DialogTemplate&, CompanionData& c) { c.records[0].kind = 9; }},
        {"check box without word A",
         [](DialogTemplate& t, CompanionData& c) {
             t.controls[0].style = 0x50010003;
             c.records[0].kind = 5;
         }},
        {"default button is the text box",
         [](DialogTemplate&, CompanionData& c) { c.words[2] = 1; }},
        {"default button out of range", [](DialogTemplate&, CompanionData& c) { c.words[2] = 2; }},
    };
    for (const Case& tc : cases) {
        SCOPED_TRACE(tc.name);
        DialogTemplate tt = t;
        CompanionData cc = good;
        tc.change(tt, cc);
        std::string error;
        EXPECT_FALSE(BuildDialogItems(tt, cc, &error));
        EXPECT_FALSE(error.empty());
    }
    // A check box with word A = 1 fits; it is the host's only mark of one.
    DialogTemplate tt = t;
    CompanionData cc = good;
    tt.controls[1].windowClass.ordinal = kClassButton;
    tt.controls[1].style = 0x58010003; // disabled auto check box
    cc.records[1] = {101, 5, 1, 0xFFFF, "-1"};
    const auto items = BuildDialogItems(tt, cc);
    ASSERT_TRUE(items);
    EXPECT_EQ((*items)[1].kind, ItemKind::CheckBox);
    EXPECT_FALSE((*items)[1].enabled);
}

} // namespace
} // namespace hostsim

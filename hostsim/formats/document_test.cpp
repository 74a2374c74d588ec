// hostsim's document format (write, read back, reject what is not one), the MIF writer and
// the sample tree.
#include "hostsim/formats/document.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/main/scratch.h"

namespace hostsim {
namespace {

// Checks the document format, the MIF output and the sample tree by writing data and examining
// what comes back. The document built here is the shared input: four pages, two of them body
// pages, with an empty paragraph and one full of characters that MIF escapes. The expected counts
// and strings in the tests below follow from it, so changing it means changing them. Tests that
// touch the disk clear their own scratch folder before and after use.
DocumentData Sample()
{
    DocumentData d;
    d.title = "Annual report";
    d.flags = {DocFlag::MissingFonts, DocFlag::StaleInsets};
    d.pages = {
        {PageKind::Master, "Left", {"Header"}},
        {PageKind::Body, "", {"First paragraph", "", "It's > 3 `quoted' \\ and\ttabbed"}},
        {PageKind::Reference, "Ref", {}},
        {PageKind::Body, "", {}},
    };
    return d;
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

TEST(DocumentFormat, WritesAndReadsBack)
{
    const DocumentData d = Sample();
    const std::string text = WriteDocument(d);
    // With start position 0, rfind can match only at the beginning, which makes this a prefix
    // check.
    EXPECT_EQ(text.rfind("HOSTSIM-DOCUMENT 1\n", 0), 0u);
    const auto back = ReadDocument(text);
    ASSERT_TRUE(back);
    // Compares title, flags, pages and paragraphs at once, through the defaulted equality
    // operators.
    EXPECT_EQ(*back, d);
    EXPECT_EQ(back->bodyPages(), 2);
    EXPECT_TRUE(back->has(DocFlag::StaleInsets));
    EXPECT_FALSE(back->has(DocFlag::Locked));

    // Every flag has a name that reads back as itself.
    for (int f = 0; f <= static_cast<int>(DocFlag::StaleInsets); f++)
        EXPECT_EQ(FlagFromName(FlagName(static_cast<DocFlag>(f))), static_cast<DocFlag>(f));

    // Turns each line feed into CR LF. The result must read the same, which holds because no text
    // in the sample ends in a carriage return of its own.
    std::string crlf;
    for (const char c : text)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(ReadDocument(crlf), d) << "line ends with a carriage return read the same";
}

TEST(DocumentFormat, TextsEndingInACarriageReturnReadBack)
{
    // A carriage return before the line feed belongs to the line end, so a text that ends
    // in one must still come back whole.
    DocumentData d;
    d.title = "Annual report\r";
    // Covers a text that is only a carriage return, one that ends in two, and one with it in the
    // middle. "two\r\r" is written with three before the line feed; the inner one needs no extra.
    d.pages = {
        {PageKind::Master, "Left\r", {"\r", "two\r\r", "inner\rreturn"}},
        {PageKind::Body, "", {"plain", ""}},
    };
    const std::string text = WriteDocument(d);
    EXPECT_EQ(ReadDocument(text), d) << text;
    EXPECT_NE(text.find("text plain\ntext \n"), std::string::npos)
        << "lines of other texts still end with a line feed alone";

    // Files written before keep their meaning: a CR LF line end is not part of the text.
    EXPECT_EQ(ReadDocument("HOSTSIM-DOCUMENT 1\r\ntitle Old\r\npage body\r\n")->title, "Old");
}

TEST(DocumentFormat, RejectsWhatIsNotADocument)
{
    // Apart from the empty, foreign, wrong-version and cut inputs, each case starts with a valid
    // first line, so the rejection comes from the statement after it. The binary case passes its
    // length, 19 + 2 = 21 bytes, because construction from a plain literal would stop at the null
    // byte and leave a valid document.
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"other text", "Not a document.\n"},
        {"wrong version", "HOSTSIM-DOCUMENT 2\n"},
        {"last line cut", "HOSTSIM-DOCUMENT 1\ntitle x"},
        {"unknown statement", "HOSTSIM-DOCUMENT 1\nchapter 1\n"},
        {"unknown flag", "HOSTSIM-DOCUMENT 1\nflag purple\n"},
        {"unknown page kind", "HOSTSIM-DOCUMENT 1\npage side\n"},
        {"text before any page", "HOSTSIM-DOCUMENT 1\ntext hello\n"},
        {"flag after a page", "HOSTSIM-DOCUMENT 1\npage body\nflag locked\n"},
        {"two titles", "HOSTSIM-DOCUMENT 1\ntitle a\ntitle b\n"},
        {"binary", std::string("HOSTSIM-DOCUMENT 1\n\0\n", 21)},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_FALSE(ReadDocument(tc.text));
    }
    EXPECT_TRUE(ReadDocument("HOSTSIM-DOCUMENT 1\n")) << "a document with no pages";
}

TEST(DocumentFormat, FilesAndFolders)
{
    const auto dir = torvane_test::ScratchFolder("hostsim-document-test");
    // Leftovers of an interrupted run would otherwise affect the checks; removing a folder that is
    // not there is no error.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "folder.fm");
    const std::string file = (dir / "a.fm").string();
    ASSERT_TRUE(WriteDocumentFile(file, Sample()));
    EXPECT_EQ(ReadDocumentFile(file), Sample());
    // A folder whose name looks like a document has to give null, just as a missing file does.
    EXPECT_FALSE(ReadDocumentFile((dir / "folder.fm").string()));
    EXPECT_FALSE(ReadDocumentFile((dir / "missing.fm").string()));
    // Opening a file for writing does not create its parent folders, so this write must report
    // failure.
    EXPECT_FALSE(WriteDocumentFile((dir / "no" / "such" / "b.fm").string(), Sample()));
    std::filesystem::remove_all(dir);
}

TEST(Mif, OnePageStatementPerPageAndTheTextInFlows)
{
    const std::string mif = WriteMif(Sample());
    EXPECT_EQ(mif.rfind("<MIFFile ", 0), 0u) << "the header comes first";
    // The line feed in the pattern keeps <PageType and <PageTag from being counted as pages.
    EXPECT_EQ(Count(mif, "<Page\n"), 4u);
    EXPECT_EQ(Count(mif, "<PageType BodyPage>"), 2u);
    EXPECT_EQ(Count(mif, "<PageType MasterPage>"), 1u);
    EXPECT_EQ(Count(mif, "<PageType ReferencePage>"), 1u);
    // The first master page and the first body page have paragraphs; the reference page and the
    // last body page have none.
    EXPECT_EQ(Count(mif, "<TextFlow"), 2u) << "pages without text have no flow";
    EXPECT_NE(mif.find("<String `First paragraph'>"), std::string::npos);
    // In the output itself each backslash pair here is a single one: the apostrophe is \q, the
    // backquote \Q, and the lone backslash is doubled.
    EXPECT_NE(mif.find("<String `It\\qs \\> 3 \\Qquoted\\q \\\\ and\\ttabbed'>"), std::string::npos)
        << mif;
    // Every statement that opens closes.
    EXPECT_EQ(Count(mif, "<"), Count(mif, ">") - Count(mif, "\\>"));

    const std::string masters = WriteMif(Sample(), false);
    EXPECT_EQ(Count(masters, "<PageType BodyPage>"), 0u);
    // The master and reference pages remain.
    EXPECT_EQ(Count(masters, "<Page\n"), 2u);
}

TEST(Samples, WritesTheTree)
{
    namespace fs = std::filesystem;
    const auto dir = torvane_test::ScratchFolder("hostsim-samples-test");
    fs::remove_all(dir);
    std::string error;
    const auto files = MakeSamples(dir.string(), &error);
    ASSERT_FALSE(files.empty()) << error;
    int documents = 0, upper = 0;
    for (const std::string& f : files) {
        const fs::path p = dir / f;
        ASSERT_TRUE(fs::is_regular_file(p)) << f;
        const std::string ext = p.extension().string();
        // Not every listed file is a document, so the ones that parse are counted instead of each
        // being required to.
        if (ReadDocumentFile(p.string()))
            ++documents;
        // Counts the exact spellings; Beta Report.FM, gamma.Fm and epsilon.fM supply the three
        // required below.
        upper += ext == ".FM" || ext == ".Fm" || ext == ".fM";
    }
    EXPECT_GE(documents, 5);
    EXPECT_GE(upper, 3) << "mixed-case extensions";
    EXPECT_TRUE(fs::is_directory(dir / "Chapter.fm")) << "a folder named like a document";
    EXPECT_TRUE(fs::exists(dir / "existing.mif")) << "an existing MIF file";
    // The extension alone does not make a document; the first line of this file is not the
    // expected one.
    EXPECT_FALSE(ReadDocumentFile((dir / "readme.fm").string())) << "an .fm that is not one";
    EXPECT_TRUE(fs::exists(dir / "Beta Report.FM")) << "a name with a space";
    fs::remove_all(dir);
}

} // namespace
} // namespace hostsim

// hostsim's document format, the MIF writer and the sample tree.
#include "hostsim/formats/document.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <initializer_list>

#include "hostsim/platform/platform.h"

namespace hostsim {

namespace {

// Converts documents between memory and a line-based text format, renders them as MIF, and
// generates a tree of sample files. WriteDocument and ReadDocument mirror each other, so a change
// to statement order, names or line ends must be made in both. The file functions wrap that pair:
// reading goes from path to platform handle, through a size-limited read, to the parser, and a
// failure at any step gives null. WriteMif works in one direction and builds its result from the
// same data. MakeSamples depends on WriteDocumentFile for its documents. The functions share
// constants but no mutable state.
constexpr std::string_view kMagic = "HOSTSIM-DOCUMENT 1";
// A document larger than this is taken as damaged rather than read into memory.
constexpr size_t kMaxDocumentBytes = 64u << 20;

// FlagName and FlagFromName both search this table, one by value and one by name. A DocFlag
// without an entry would be written as "?", which the reader then rejects.
constexpr std::array<std::pair<DocFlag, std::string_view>, 7> kFlagNames = {{
    {DocFlag::OlderVersion, "older-version"},
    {DocFlag::MissingFonts, "missing-fonts"},
    {DocFlag::Locked, "locked"},
    {DocFlag::MissingRefs, "missing-refs"},
    {DocFlag::RecoveryFile, "recovery-file"},
    {DocFlag::UnresolvedXrefs, "unresolved-xrefs"},
    {DocFlag::StaleInsets, "stale-insets"},
}};

// The match is exact and case-sensitive. The spellings must stay equal to those of PageKindName,
// because this reads back what that wrote.
std::optional<PageKind> PageKindFromName(std::string_view name)
{
    if (name == "body")
        return PageKind::Body;
    if (name == "master")
        return PageKind::Master;
    if (name == "reference")
        return PageKind::Reference;
    return std::nullopt;
}

// Text up to the first line feed: a paragraph is one line of the format.
std::string_view OneLine(std::string_view s)
{
    // Without a line feed, find gives npos and substr returns the whole text. The result is a view
    // into the argument, so the caller's string must outlive it.
    return s.substr(0, s.find('\n'));
}

// A MIF string: backslash, quotes and '>' escaped, other control and 8-bit bytes as \xHH.
std::string MifString(std::string_view s)
{
    static const char* const kHex = "0123456789ABCDEF";
    std::string out = "`";
    for (const char c : s) {
        // Where char is signed, a byte such as 0xE9 is negative; shifting it directly would give a
        // negative index into kHex.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '>':
            out += "\\>";
            break;
        case '\'':
            out += "\\q";
            break;
        case '`':
            out += "\\Q";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            // Byte 0xE9 becomes \xE9 and a space; the space ends the escape, so a following
            // character such as 'A' is not read as another digit. The escape works on bytes, so a
            // multi-byte character yields one escape per byte.
            if (byte < 0x20 || byte >= 0x7F) {
                out += "\\x";
                out += kHex[byte >> 4];
                out += kHex[byte & 15];
                out += ' ';
            } else {
                out += c;
            }
        }
    }
    return out + "'";
}

std::string_view MifPageType(PageKind kind)
{
    switch (kind) {
    case PageKind::Body:
        return "BodyPage";
    case PageKind::Master:
        return "MasterPage";
    case PageKind::Reference:
        return "ReferencePage";
    }
    // Reached only by a value outside the enumerators. The switch has no default, which lets
    // compilers warn when a new kind lacks a case.
    return "BodyPage";
}

} // namespace

bool DocumentData::has(DocFlag flag) const
{
    for (const DocFlag f : flags) {
        if (f == flag)
            return true;
    }
    return false;
}

int DocumentData::bodyPages() const
{
    int n = 0;
    for (const PageData& p : pages)
        n += p.kind == PageKind::Body ? 1 : 0;
    return n;
}

std::string_view FlagName(DocFlag flag)
{
    for (const auto& [f, name] : kFlagNames) {
        if (f == flag)
            return name;
    }
    // This is no name in the table, so a document written with it does not read back.
    return "?";
}

std::optional<DocFlag> FlagFromName(std::string_view name)
{
    for (const auto& [f, n] : kFlagNames) {
        if (n == name)
            return f;
    }
    return std::nullopt;
}

std::string_view PageKindName(PageKind kind)
{
    switch (kind) {
    case PageKind::Body:
        return "body";
    case PageKind::Master:
        return "master";
    case PageKind::Reference:
        return "reference";
    }
    return "body";
}

// ---- the document format ----------------------------------------------------------------
//
//   HOSTSIM-DOCUMENT 1
//   title TEXT
//   flag NAME
//   page body|master|reference [NAME]
//   text TEXT            (a paragraph of the page above)
//
// One statement a line, in this order; every line ends with a line feed. The reader takes a
// carriage return before the line feed as part of the line end (files written on Windows), so
// a line whose own text ends in a carriage return is written with CR LF to keep it.

namespace {

// Takes the text apart from the statement because only the text decides the line end. The text
// "a\r" is written as "a\r\r\n"; the reader removes the line feed and one carriage return and gets
// "a\r" back.
void AppendLine(std::string& out, std::string_view statement, std::string_view text)
{
    out.append(statement).append(text);
    if (!text.empty() && text.back() == '\r')
        out.append("\r");
    out.append("\n");
}

} // namespace

std::string WriteDocument(const DocumentData& document)
{
    std::string out;
    AppendLine(out, kMagic, {});
    AppendLine(out, "title ", OneLine(document.title));
    // Flags must come after the title and before the first page, since the reader refuses a title
    // after a flag and a flag after a page.
    for (const DocFlag f : document.flags)
        AppendLine(out, "flag ", FlagName(f));
    for (const PageData& page : document.pages) {
        // An unnamed body page is written as "page body", without a trailing space; a named one as
        // "page master Right". The name goes last, so it may itself contain spaces.
        if (page.name.empty())
            AppendLine(out, "page ", PageKindName(page.kind));
        else
            AppendLine(out, "page " + std::string(PageKindName(page.kind)) + " ",
                       OneLine(page.name));
        // An empty paragraph still gets its own "text " line, so blank paragraphs survive the
        // round trip.
        for (const std::string& para : page.paragraphs)
            AppendLine(out, "text ", OneLine(para));
    }
    return out;
}

// Each statement is accepted only if what has been read so far allows it; anything else makes the
// whole document null, and no partial result is returned.
std::optional<DocumentData> ReadDocument(std::string_view text)
{
    DocumentData doc;
    size_t pos = 0;
    bool first = true, sawTitle = false;
    while (pos < text.size()) {
        const size_t end = text.find('\n', pos);
        if (end == std::string_view::npos)
            return std::nullopt; // the last line must be whole
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        // Removes just one carriage return. A second one belongs to the text, as AppendLine
        // arranges.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The whole first line has to match, version number included, before any statement is
        // looked at.
        if (first) {
            if (line != kMagic)
                return std::nullopt;
            first = false;
            continue;
        }
        // Splits at the first space only, so further spaces stay in the text. With no space the
        // keyword is the whole line and the rest is empty, which makes "title" and "title "
        // equivalent.
        const size_t space = line.find(' ');
        const std::string_view keyword = line.substr(0, space);
        const std::string_view rest =
            space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
        // A second or late title fails this condition, matches no other branch and ends in the
        // final rejection, as does a blank line. The title may be absent altogether.
        if (keyword == "title" && !sawTitle && doc.pages.empty() && doc.flags.empty()) {
            doc.title = std::string(rest);
            sawTitle = true;
        } else if (keyword == "flag" && doc.pages.empty()) {
            const auto flag = FlagFromName(rest);
            if (!flag)
                return std::nullopt;
            doc.flags.push_back(*flag);
        } else if (keyword == "page") {
            // For "master Left side" the kind is "master" and the name "Left side". Without a
            // space nameAt is npos, the kind takes all of the rest, and the name stays empty.
            const size_t nameAt = rest.find(' ');
            const auto kind = PageKindFromName(rest.substr(0, nameAt));
            if (!kind)
                return std::nullopt;
            PageData page;
            page.kind = *kind;
            if (nameAt != std::string_view::npos)
                page.name = std::string(rest.substr(nameAt + 1));
            doc.pages.push_back(std::move(page));
        } else if (keyword == "text" && !doc.pages.empty()) {
            // Text belongs to the page opened last, which is why the branch requires at least one
            // page.
            doc.pages.back().paragraphs.emplace_back(rest);
        } else {
            return std::nullopt;
        }
    }
    if (first)
        return std::nullopt; // empty file
    return doc;
}

bool WriteDocumentFile(const std::string& path, const DocumentData& document)
{
    // Binary mode keeps line feeds as written; text mode on Windows would turn them into CR LF.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const std::string text = WriteDocument(document);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // Closing flushes the buffer, so a late write error is seen by the check below. If opening
    // failed, the stream is already in a failed state and the write does nothing.
    out.close();
    return !out.fail();
}

std::optional<DocumentData> ReadDocumentFile(const std::string& platformPath)
{
    platform::DocumentFile file(platformPath);
    // Folders and other things that are not regular files are turned away before any read.
    if (file.kind() != platform::DocumentFile::Kind::Regular)
        return std::nullopt;
    return ReadDocumentFile(file);
}

std::optional<DocumentData> ReadDocumentFile(platform::DocumentFile& file)
{
    const std::optional<std::string> text = file.read(kMaxDocumentBytes);
    if (!text)
        return std::nullopt;
    return ReadDocument(*text);
}

// ---- MIF ----------------------------------------------------------------------------------

std::string WriteMif(const DocumentData& document, bool bodyPages)
{
    // Appended to one string: a stream would be set up (its locale looked up) for every save.
    std::string out;
    // The views may point at temporaries such as the result of std::to_string. These live until
    // the end of the full call expression, and the parts are copied into out before then.
    auto add = [&out](std::initializer_list<std::string_view> parts) {
        for (const std::string_view part : parts)
            out += part;
    };
    add({"<MIFFile 1.00> # written by hostsim\n# Title: ", OneLine(document.title), "\n"});
    int rect = 0;
    // Pairs each written page with its rectangle id, so that the flows can follow after all pages.
    // The pointers refer to elements of document.pages, which does not change during the call.
    std::vector<std::pair<int, const PageData*>> flows;
    for (const PageData& page : document.pages) {
        if (page.kind == PageKind::Body && !bodyPages)
            continue;
        // Ids start at 1 and skipped pages use none: master, body, reference gives 1, 2, 3, but
        // with bodyPages false the reference page gets 2.
        ++rect;
        add({"<Page\n <PageType ", MifPageType(page.kind), ">\n"});
        if (!page.name.empty())
            add({" <PageTag ", MifString(OneLine(page.name)), ">\n"});
        add({" <TextRect\n  <ID ", std::to_string(rect),
             ">\n > # end of TextRect\n> # end of Page\n"});
        flows.emplace_back(rect, &page);
    }
    for (const auto& [id, page] : flows) {
        // A page without paragraphs keeps its text rectangle but gets no flow. A page holding one
        // empty paragraph does get one.
        if (page->paragraphs.empty())
            continue;
        add({"<TextFlow\n <TextRectID ", std::to_string(id), ">\n"});
        for (const std::string& para : page->paragraphs) {
            add({" <Para\n  <ParaLine\n   <String ", MifString(OneLine(para)),
                 ">\n  > # end of ParaLine\n > # end of Para\n"});
        }
        out += "> # end of TextFlow\n";
    }
    out += "# End of MIFFile\n";
    return out;
}

// ---- the sample tree --------------------------------------------------------------------

namespace {

// Every sample has one master page, then the given number of body pages, then a reference page
// with no text. The title is copied rather than moved because the page texts below still use it.
DocumentData Sample(std::string title, int body, std::vector<DocFlag> flags = {})
{
    DocumentData d;
    d.title = title;
    d.flags = std::move(flags);
    d.pages.push_back({PageKind::Master, "Right", {"Running header of " + title}});
    // With body 0 the loop adds nothing, leaving just the master and reference pages, as for
    // gamma.Fm.
    for (int i = 1; i <= body; i++)
        d.pages.push_back({PageKind::Body,
                           "",
                           {title + ", page " + std::to_string(i),
                            "A second paragraph with 'quotes' and > signs."}});
    d.pages.push_back({PageKind::Reference, "Reference", {}});
    return d;
}

} // namespace

std::vector<std::string> MakeSamples(const std::string& dir, std::string* error)
{
    namespace fs = std::filesystem;
    struct DocFile {
        const char* path;
        DocumentData data;
    };
    // The set covers mixed-case extensions, a path with spaces, a folder named like a document,
    // and documents with flags. Each folder used here must also appear in the list of folders
    // created below.
    const std::vector<DocFile> docs = {
        {"alpha.fm", Sample("Alpha", 3)},
        {"Beta Report.FM", Sample("Beta Report", 1)},
        {"gamma.Fm", Sample("Gamma", 0)},
        {"existing.fm", Sample("Existing", 2)},
        {"fonts.fm", Sample("Fonts", 2, {DocFlag::MissingFonts, DocFlag::OlderVersion})},
        {"Chapter.fm/inside.fm", Sample("Inside", 1)},
        {"sub/delta.fm", Sample("Delta", 4)},
        {"sub/with space/epsilon.fM", Sample("Epsilon", 1)},
        {"sub/deeper/zeta.fm", Sample("Zeta", 12, {DocFlag::StaleInsets})},
        {"sub/links.fm", Sample("Links", 2,
                                {DocFlag::MissingRefs, DocFlag::UnresolvedXrefs,
                                 DocFlag::RecoveryFile, DocFlag::Locked})},
    };
    struct TextFile {
        const char* path;
        const char* text;
    };
    const std::vector<TextFile> others = {
        {"notes.txt", "Not a document.\n"},
        {"readme.fm", "A text file whose name ends in .fm; it is not a document.\n"},
        {"existing.mif", "<MIFFile 1.00> # an older conversion, left in place\n"},
        {"sub/Report.fmx", "Not a document name.\n"},
    };

    std::vector<std::string> written;
    // An empty list is the failure signal, so error is filled only when the caller passed one.
    // Files written before the failure stay on disk.
    auto fail = [&](const std::string& what) {
        if (error != nullptr)
            *error = what;
        return std::vector<std::string>{};
    };
    std::error_code ec;
    const fs::path root(dir);
    // The empty name stands for the root itself. The folder "empty" receives no files.
    for (const char* folder : {"", "Chapter.fm", "sub", "sub/with space", "sub/deeper", "empty"}) {
        fs::create_directories(root / folder, ec);
        // The error code decides, not the return value: create_directories also returns false when
        // the folder already exists, which is fine here.
        if (ec)
            return fail("cannot create " + (root / folder).string() + ": " + ec.message());
    }
    for (const DocFile& d : docs) {
        const fs::path p = root / d.path;
        if (!WriteDocumentFile(p.string(), d.data))
            return fail("cannot write " + p.string());
        // Records the relative path as listed, with '/', rather than the joined platform path.
        written.emplace_back(d.path);
    }
    for (const TextFile& t : others) {
        const fs::path p = root / t.path;
        std::ofstream out(p, std::ios::binary | std::ios::trunc);
        out << t.text;
        out.close();
        if (out.fail())
            return fail("cannot write " + p.string());
        written.emplace_back(t.path);
    }
    return written;
}

} // namespace hostsim

// hostsim's own document format (a small text format), its writer and reader, the MIF
// writer, and the sample tree generator.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

namespace platform {
class DocumentFile;
}

enum class PageKind { Body, Master, Reference };

// Conditions that make the host stop and ask the user when opening (or saving) the
// document, unless the parameter list allows it to go on without asking.
enum class DocFlag {
    OlderVersion,    // "older-version": made by an older version, needs updating
    MissingFonts,    // "missing-fonts": uses fonts that are not installed
    Locked,          // "locked": another user has it open
    MissingRefs,     // "missing-refs": referenced files (imported graphics) are missing
    RecoveryFile,    // "recovery-file": an autosave copy newer than the file exists
    UnresolvedXrefs, // "unresolved-xrefs": cross-references that cannot be resolved
    StaleInsets,     // "stale-insets": text insets that need updating
};

struct PageData {
    PageKind kind = PageKind::Body;
    std::string name;                    // optional page name (master page names)
    std::vector<std::string> paragraphs; // the page's text, one paragraph a line
    bool operator==(const PageData&) const = default;
};

struct DocumentData {
    std::string title;
    std::vector<DocFlag> flags;
    std::vector<PageData> pages;
    bool operator==(const DocumentData&) const = default;

    bool has(DocFlag flag) const;
    int bodyPages() const;
};

// The name of a flag in the format ("missing-fonts"), and back (null when unknown).
std::string_view FlagName(DocFlag flag);
std::optional<DocFlag> FlagFromName(std::string_view name);
std::string_view PageKindName(PageKind kind); // "body", "master", "reference"

// The document as file text. Paragraph texts must not hold line feeds (they are cut there).
std::string WriteDocument(const DocumentData& document);
// Parses file text; null when it is not a document of this format or is damaged.
std::optional<DocumentData> ReadDocument(std::string_view text);

// Whole files; false / null on any I/O failure. Paths are the platform's own.
bool WriteDocumentFile(const std::string& path, const DocumentData& document);
std::optional<DocumentData> ReadDocumentFile(const std::string& path);
// The same for a file that the caller has opened and seen to be a regular file. A file larger
// than the format's limit (64 MiB) is not a document.
std::optional<DocumentData> ReadDocumentFile(platform::DocumentFile& file);

// MIF text of the document: a <MIFFile ...> line, one <Page ...> per page (with
// bodyPages false, the body pages are left out), and each page's text in a <TextFlow ...>.
std::string WriteMif(const DocumentData& document, bool bodyPages = true);

// Writes the sample tree under dir (created if needed); returns the files written
// (paths relative to dir, with '/'), or an empty list with error set on failure.
std::vector<std::string> MakeSamples(const std::string& dir, std::string* error = nullptr);

} // namespace hostsim

// Fuzzes hostsim's document format as a round trip: a document that the reader takes in,
// written again, reads back equal, and so does one that the writer makes of arbitrary texts.
// The MIF writer runs over every document read.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "hostsim/formats/document.h"

namespace {

void Check(bool ok, const char* what, std::string_view text)
{
    if (!ok) {
        std::fprintf(stderr, "document: %s\n--- text written ---\n%.*s\n", what,
                     static_cast<int>(text.size()), text.data());
        std::abort();
    }
}

// The document as the format can hold it: each text up to its first line feed.
hostsim::DocumentData OneLineTexts(hostsim::DocumentData d)
{
    auto cut = [](std::string& s) { s = s.substr(0, s.find('\n')); };
    cut(d.title);
    for (hostsim::PageData& page : d.pages) {
        cut(page.name);
        for (std::string& para : page.paragraphs)
            cut(para);
    }
    return d;
}

// A document of arbitrary texts, flags and pages from the input.
hostsim::DocumentData Generated(FuzzedDataProvider& in)
{
    using namespace hostsim;
    DocumentData d;
    d.title = in.ConsumeRandomLengthString(64);
    const int flags = in.ConsumeIntegralInRange(0, 4);
    for (int i = 0; i < flags; i++)
        d.flags.push_back(static_cast<DocFlag>(
            in.ConsumeIntegralInRange(0, static_cast<int>(DocFlag::StaleInsets))));
    const int pages = in.ConsumeIntegralInRange(0, 6);
    for (int i = 0; i < pages; i++) {
        PageData page;
        page.kind = static_cast<PageKind>(in.ConsumeIntegralInRange(0, 2));
        page.name = in.ConsumeRandomLengthString(16);
        const int paragraphs = in.ConsumeIntegralInRange(0, 4);
        for (int p = 0; p < paragraphs; p++)
            page.paragraphs.push_back(in.ConsumeRandomLengthString(32));
        d.pages.push_back(std::move(page));
    }
    return d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace hostsim;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto read = ReadDocument(text)) {
        const std::string written = WriteDocument(*read);
        Check(ReadDocument(written) == read, "a document read does not read back", written);
        const std::string mif = WriteMif(*read);
        Check(mif.rfind("<MIFFile ", 0) == 0, "MIF text without its header", mif);
    }

    FuzzedDataProvider in(data, size);
    const DocumentData made = Generated(in);
    const std::string written = WriteDocument(made);
    Check(ReadDocument(written) == OneLineTexts(made), "a document written does not read back",
          written);
    return 0;
}

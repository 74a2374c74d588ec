// Fuzzes hostsim's reader of dialog resources: the classic dialog template, the host's
// companion data and the items built from both. The input's first two bytes (little-endian)
// give the length of the template; the companion data is what follows it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "hostsim/formats/dialog_template.h"

namespace {

void Check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "dialog resources: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace hostsim;
    if (size < 2)
        return 0;
    const size_t templateSize = std::min<size_t>(data[0] | data[1] << 8, size - 2);
    const std::span<const uint8_t> templateBytes(data + 2, templateSize);
    const std::span<const uint8_t> companionBytes(data + 2 + templateSize, size - 2 - templateSize);

    std::string error;
    const auto dialog = ParseDialogTemplate(templateBytes, &error);
    Check(dialog.has_value() || !error.empty(), "a template refused without a reason");
    if (dialog) {
        // What the reader took in, written again, reads back the same.
        const std::vector<uint8_t> again = EncodeDialogTemplate(*dialog);
        Check(ParseDialogTemplate(again) == dialog, "a template does not read back");
        Check(again.size() <= templateBytes.size(), "a template wrote more than it read");
    }

    error.clear();
    const auto companion = ParseCompanionData(companionBytes, &error);
    Check(companion.has_value() || !error.empty(), "companion data refused without a reason");
    if (companion) {
        Check(companion->records.size() == companion->words[3], "a record count not kept");
        const std::vector<uint8_t> again = EncodeCompanionData(*companion);
        Check(ParseCompanionData(again) == companion, "companion data does not read back");
    }

    if (dialog && companion) {
        error.clear();
        const auto items = BuildDialogItems(*dialog, *companion, &error);
        Check(items.has_value() || !error.empty(), "items refused without a reason");
        if (items) {
            Check(items->size() == dialog->controls.size(), "not one item per control");
            for (size_t n = 0; n < items->size(); n++)
                Check((*items)[n].number == static_cast<int32_t>(n), "items out of order");
        }
    }
    return 0;
}

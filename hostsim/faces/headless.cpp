// The headless face of the dialogs: every item is its object's fields, and the scripted
// user's clicks and keys become dialog events directly.
#include "hostsim/core/seam.h"

#include "hostsim/formats/text_util.h"

namespace hostsim {

int32_t CancellingItem(const Dialog& dialog, const FaceHost& host)
{
    int32_t close = -1;
    for (int32_t n = 0; n < static_cast<int32_t>(dialog.items.size()); n++) {
        const DialogItem* item = host.item(dialog, n);
        if (item == nullptr || item->kind != ItemKind::PushButton)
            continue;
        if (item->text == "Cancel")
            return n;
        if (item->text == "Close" && close < 0)
            close = n;
    }
    return close;
}

namespace {

class HeadlessFace final : public DialogFace {
  public:
    explicit HeadlessFace(FaceHost& host) : host_(host) {}

    std::string text(const DialogItem& item) override { return item.text; }
    void setText(DialogItem& item, const std::string& text) override { item.text = text; }
    int32_t state(const DialogItem& item) override { return item.state; }
    void setState(DialogItem& item, int32_t state) override { item.state = state; }
    bool enabled(const DialogItem& item) override { return item.enabled; }
    void setEnabled(DialogItem& item, bool enabled) override { item.enabled = enabled; }

    void chooseCommand(int32_t command) override { host_.menuCommand(command); }

    void runModal(Dialog& dialog) override
    {
        while (dialog.running && !host_.aborted()) {
            if (!host_.deliverQueued())
                host_.idle(dialog);
        }
    }

    // The scripted user closes every alert at once.
    void alert(const std::string&) override {}
    std::optional<std::string> chooser(int32_t, const std::string&, const std::filesystem::path&,
                                       const std::string&) override
    {
        return std::nullopt;
    }

    bool type(DialogItem& item, const std::string& text, std::string&) override
    {
        item.text = text; // stored as typed
        return true;
    }

    // Unlike Windows, a click on a text box sends an event too, and the modifiers reach
    // the module: both are test tools of this face.
    bool click(Dialog& dialog, DialogItem& item, int32_t modifiers, std::string&) override
    {
        if (item.kind == ItemKind::CheckBox)
            item.state = item.state != 0 ? 0 : 1;
        host_.dialogEvent(dialog, item.number, modifiers);
        return true;
    }

    // Esc clicks the cancelling button and Return the default button; there is no focus
    // to move with Tab.
    bool key(Dialog& dialog, int32_t key, std::string& error) override
    {
        if (key == kKeyTab) {
            error = "the headless face has no keyboard focus";
            return false;
        }
        const int32_t n = key == kKeyEscape ? CancellingItem(dialog, host_) : dialog.defaultItem;
        DialogItem* item = host_.item(dialog, n);
        if (item == nullptr || !item->enabled)
            return true; // nothing to press: the key does nothing
        host_.dialogEvent(dialog, n, 0);
        return true;
    }

    bool shot(Dialog*, const std::string&, std::string& error) override
    {
        error = "the headless face has no windows to take a picture of";
        return false;
    }
    void* window(const Dialog*) override { return nullptr; }

  private:
    FaceHost& host_;
};

} // namespace

std::unique_ptr<DialogFace> MakeHeadlessFace(FaceHost& host)
{
    return std::make_unique<HeadlessFace>(host);
}

} // namespace hostsim

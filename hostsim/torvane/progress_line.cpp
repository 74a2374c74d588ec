// The converter dialog's progress on one updating line of a terminal.
#include "hostsim/torvane/progress_line.h"

#include "hostsim/torvane/torvane.h"
#include "log/log_lines.h"
#include "resources/torvane_ui.h"

namespace hostsim::torvane {

void ProgressLine::set(int32_t item, const std::string& text)
{
    if (err_ == nullptr)
        return;
    if (item == kItemStatus)
        status_ = text;
    else if (item == kItemCurrentFolder)
        folder_ = text;
    else if (item == kItemCurrentDocument)
        document_ = text;
    else
        return;
    if (item == kItemStatus && text == kStatusIdle)
        clear();
    else
        draw();
}

void ProgressLine::draw(bool force)
{
    // A terminal shows no more than some twenty updates a second anyway.
    const auto now = std::chrono::steady_clock::now();
    if (!force && shown_ && now - lastDraw_ < std::chrono::milliseconds(50))
        return;
    lastDraw_ = now;
    constexpr size_t kWidth = 100; // wider lines wrap, and \r then no longer rewrites them
    std::string line = status_;
    for (const std::string* part : {&folder_, &document_}) {
        if (!part->empty())
            line += "  " + *part;
    }
    for (char& c : line) {
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    }
    if (line.size() > kWidth)
        line = line.substr(0, kWidth - 3) + "...";
    *err_ << "\r\033[K" << line << std::flush;
    shown_ = true;
}

void ProgressLine::clear()
{
    if (err_ != nullptr && shown_)
        *err_ << "\r\033[K" << std::flush;
    shown_ = false;
}

} // namespace hostsim::torvane

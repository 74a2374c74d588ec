// The converter dialog's progress on one updating line of a terminal: its status, folder
// and document items, drawn no more often than a terminal can show.
#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <string>

namespace hostsim::torvane {

class ProgressLine {
  public:
    void enable(std::ostream* err) { err_ = err; }
    void set(int32_t item, const std::string& text);
    void clear();
    // Runs print with the line cleared, then shows it again.
    template <typename F> void around(F&& print)
    {
        const bool was = shown_;
        clear();
        print();
        if (was)
            draw(true);
    }

  private:
    void draw(bool force = false);
    std::ostream* err_ = nullptr;
    std::chrono::steady_clock::time_point lastDraw_{};
    std::string status_, folder_, document_;
    bool shown_ = false;
};

} // namespace hostsim::torvane

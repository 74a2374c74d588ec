// The scripted user: plays a script's actions one at a time, through the dialogs' face, and
// posts a trigger's action when what it waits for happens.
#pragma once

#include <map>

#include "hostsim/core/run_driver.h"

namespace hostsim {

class ScriptedUser final : public RunDriver {
  public:
    explicit ScriptedUser(UserHost& host) : host_(host) {}

    bool start(Script script, std::string& why) override;
    bool step() override;
    void deliver(uint32_t posted) override;
    void finish(bool aborted) override;

    void operationCalled(std::string_view operation, int n) override;
    void pumped(int n) override;
    void modalRunStarting(const Dialog& dialog, int32_t number,
                          const std::map<int32_t, std::string>& texts) override;
    void itemShown(const Dialog& dialog, const DialogItem& item, const std::string& text) override;
    void alertShown(const Dialog* innermost, const std::string& message) override;

  private:
    void performNext(const Action& action);
    bool perform(const Action& action, std::string& error);
    void post(const Action& action);
    void fire(TriggerKind kind, std::string_view operation, int32_t number, std::string_view text);

    UserHost& host_;
    bool playing_ = false; // from start to finish
    Script script_;
    // A bit for each TriggerKind that a trigger of the script has: the host tells of every call
    // and every pump, and most scripts have no trigger of those kinds.
    uint32_t triggerKinds_ = 0;
    size_t cursor_ = 0;
    std::map<uint32_t, Action> posted_; // posted and not yet delivered, by id
    uint32_t nextPost_ = 0;
};

} // namespace hostsim

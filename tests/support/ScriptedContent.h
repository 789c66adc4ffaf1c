// A scripted stand-in for the pack's files fetched on demand (platform/content.h), installed for
// one scope: the parts a test names are missing until it says they arrive, fill or fail; any
// other part is here, as on the desktop. It counts the fetches asked for.
#pragma once

#include "platform/content.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace testing_support {

class ScriptedContent final : public engine::ContentOnDemand {
  public:
    using Stage = engine::ContentState::Stage;

    void Fetch(std::string_view part) override {
        auto it = parts_.find(std::string(part));
        if (it == parts_.end())
            return;
        ++it->second.fetches;
        engine::ContentState& s = it->second.state;
        if (s.stage == Stage::Missing || s.stage == Stage::Failed) {
            s.stage = Stage::Fetching;
            s.problem.clear();
        }
    }
    engine::ContentState State(std::string_view part) const override {
        auto it = parts_.find(std::string(part));
        return it == parts_.end() ? engine::ContentState{} : it->second.state;
    }

    // The part is not here: `total` bytes to come.
    void Missing(const std::string& part, uint64_t total) {
        parts_[part].state = {Stage::Missing, 0, total, {}};
    }
    void Arrived(const std::string& part, uint64_t bytes) { parts_[part].state.bytesHere = bytes; }
    void Here(const std::string& part) {
        engine::ContentState& s = parts_[part].state;
        s.stage = Stage::Here;
        s.bytesHere = s.bytesTotal;
    }
    void Fail(const std::string& part, std::string problem) {
        engine::ContentState& s = parts_[part].state;
        s.stage = Stage::Failed;
        s.problem = std::move(problem);
    }
    int fetches(const std::string& part) const {
        auto it = parts_.find(part);
        return it == parts_.end() ? 0 : it->second.fetches;
    }

  private:
    struct Part {
        engine::ContentState state;
        int fetches = 0;
    };
    std::map<std::string, Part> parts_;
};

// Installs a ScriptedContent for the scope and puts back the one before.
class ScopedScriptedContent {
  public:
    ScopedScriptedContent()
        : content_(std::make_shared<ScriptedContent>()),
          before_(engine::ContentOnDemand::Install(content_)) {}
    ~ScopedScriptedContent() { engine::ContentOnDemand::Install(before_); }
    ScopedScriptedContent(const ScopedScriptedContent&) = delete;
    ScopedScriptedContent& operator=(const ScopedScriptedContent&) = delete;

    ScriptedContent* operator->() { return content_.get(); }
    ScriptedContent& operator*() { return *content_; }

  private:
    std::shared_ptr<ScriptedContent> content_;
    std::shared_ptr<engine::ContentOnDemand> before_;
};

}  // namespace testing_support

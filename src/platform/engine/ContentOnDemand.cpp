// The content parts fetched on demand, and the desktop's form: the pack on disk, all here.
#include "platform/engine/ContentOnDemand.h"

#include <algorithm>
#include <utility>

namespace engine {

namespace {

class AllContentHere final : public ContentOnDemand {
  public:
    void Fetch(std::string_view) override {}
    ContentState State(std::string_view) const override { return {}; }
};

std::shared_ptr<ContentOnDemand>& Installed() {
    static std::shared_ptr<ContentOnDemand> content = std::make_shared<AllContentHere>();
    return content;
}

}  // namespace

float ContentState::fraction() const {
    if (stage == Stage::Here)
        return 1;
    if (bytesTotal == 0)
        return 0;
    return std::clamp(
        static_cast<float>(static_cast<double>(bytesHere) / static_cast<double>(bytesTotal)), 0.0f,
        1.0f);
}

ContentState ContentOnDemand::Want(std::initializer_list<std::string_view> parts) {
    for (std::string_view part : parts)
        Fetch(part);
    return StateOf(parts);
}

ContentState ContentOnDemand::StateOf(std::initializer_list<std::string_view> parts) const {
    ContentState sum;
    for (std::string_view part : parts) {
        ContentState s = State(part);
        sum.bytesHere += s.bytesHere;
        sum.bytesTotal += s.bytesTotal;
        if (s.stage == ContentState::Stage::Failed && !sum.failed()) {
            sum.stage = s.stage;
            sum.problem = std::move(s.problem);
        } else if (s.stage != ContentState::Stage::Here && sum.here()) {
            sum.stage = s.stage;
        } else if (s.stage == ContentState::Stage::Fetching &&
                   sum.stage == ContentState::Stage::Missing) {
            sum.stage = s.stage;
        }
    }
    return sum;
}

ContentOnDemand& ContentOnDemand::Current() {
    return *Installed();
}

std::shared_ptr<ContentOnDemand> ContentOnDemand::Install(
    std::shared_ptr<ContentOnDemand> content) {
    if (!content)
        content = std::make_shared<AllContentHere>();
    return std::exchange(Installed(), std::move(content));
}

std::string_view ContentFolderOf(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

}  // namespace engine

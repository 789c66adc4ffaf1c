// The browser's content on demand: the page fetched the pack's start part before the first frame
// and fetches the other parts (a song's folder, the calibration's) into /content when asked; this
// asks the page and reads its progress.
#pragma once

#include "platform/engine/ContentOnDemand.h"

namespace engine {

class WebContentOnDemand final : public ContentOnDemand {
  public:
    void Fetch(std::string_view part) override;
    ContentState State(std::string_view part) const override;
    bool AnyFetching() const override;
};

}  // namespace engine

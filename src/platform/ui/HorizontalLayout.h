// Lays out children left to right in child order.
#pragma once

#include "platform/ui/LayoutGroup.h"

namespace engine {

class HorizontalLayout : public LayoutGroup {
  public:
    ~HorizontalLayout() override;

  protected:
    bool horizontalAxis() const override { return true; }
};

}  // namespace engine

// Lays out children top to bottom in child order.
#pragma once

#include "platform/ui/LayoutGroup.h"

namespace engine {

class VerticalLayout : public LayoutGroup {
  public:
    ~VerticalLayout() override;

  protected:
    bool horizontalAxis() const override { return false; }
};

}  // namespace engine

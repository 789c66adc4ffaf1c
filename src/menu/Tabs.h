// One tab button of the song menu: its background (tinted as selected or not), its label, and the
// index of the tab it stands for in the menu's list of tabs.
#pragma once

#include "platform/fields.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <functional>

namespace menu {

class Tabs : public engine::Component {
  public:
    ~Tabs() override;

    // Scene settings.
    engine::Ref<engine::Image> image;  // tinted by the manager: selected or not
    engine::Ref<engine::Text> text;    // the tab's label

    // Set by the manager that built the button.
    int tabIndex = 0;
    std::function<void(int index)> selectTab;

    template <class V>
    void fields(V& v) {
        v("image", image);
        v("text", text);
        v("tabIndex", tabIndex);
        v.Method("clickOnMe", &Tabs::clickOnMe);
    }

    // The button's click: the click sound, then the manager shows this tab.
    void clickOnMe();
};

}  // namespace menu

// A tab button's click.
#include "menu/Tabs.h"

#include "presentation/Intro.h"

namespace menu {

// A click plays the button sound when a player for it exists, then passes tabIndex to the
// callback, if set.
GAME_REGISTER_COMPONENT(Tabs);

Tabs::~Tabs() = default;

void Tabs::clickOnMe() {
    if (presentation::AudioSourceManger* click = presentation::AudioSourceManger::use.get())
        click->PlayButtonClip();
    if (selectTab)
        selectTab(tabIndex);
}

}  // namespace menu

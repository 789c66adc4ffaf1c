// The song the player picked, carried across the scene change from a menu to the play scene.
#pragma once

#include "catalogue/MenuSong.h"

#include <memory>
#include <string>

namespace catalogue {

class SongData {
  public:
    // The held song; none until the first selection. Shared with the catalogue that made it,
    // so a catalogue rebuilt by the next menu load cannot leave the holder pointing at nothing.
    static const std::shared_ptr<const MenuSong>& Song();
    // Menus call this right before they load the play scene.
    static void SetSong(std::shared_ptr<const MenuSong> _song);

    // Why the picked song could not be played, left by the play screen on its way back to the
    // menu, which tells the player once: the first Take returns it, later ones nothing.
    static void SetUnplayable(std::string why);
    static std::string TakeUnplayable();

  private:
    static std::shared_ptr<const MenuSong> song;
    static std::string unplayable;
};

}  // namespace catalogue

// What the win panel shows after the stars: the songs that follow the one just won. The play
// screen finds it on its win panel and names no menu code; the menu's WinMenu fills it in.
#pragma once

#include "catalogue/MenuSong.h"

namespace play {

class WinSuggestions {
  public:
    virtual ~WinSuggestions() = default;
    // Replaces the shown suggestions by those that follow currentSong. Called once the win's
    // stars are stored, before the win panel shows.
    virtual void GenerateNextCells(const catalogue::MenuSong& currentSong) = 0;
};

}  // namespace play

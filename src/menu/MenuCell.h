// One song cell, of the song menu's list and of the win panel's suggestions: thumbnail, title,
// second line, difficulty word, hot or new badge, the stars won and a play button whose picture
// tells whether the song is unlocked. A tap starts an unlocked song after asking for an
// interstitial, and a locked one only once a rewarded video has been watched to its end.
#pragma once

#include "catalogue/MenuSong.h"
#include "play/MusicNote.h"

#include "platform/fields.h"
#include "platform/render.h"
#include "platform/scene.h"
#include "platform/ui.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace menu {

using SongRef = std::shared_ptr<const catalogue::MenuSong>;
// What a confirmed tap on a cell does with its song.
using SelectSong = std::function<void(const SongRef& song)>;
// Shows the player a short line (why a locked song did not start).
using TellPlayer = std::function<void(const std::string& line)>;

class MenuCell : public engine::Component {
  public:
    // What the player is told when a locked song's video earns nothing.
    static constexpr const char* kNoVideoText = "No video available, try again later";
    static constexpr const char* kWatchToTheEndText =
        "Watch the video to the end to play this song";

    ~MenuCell() override;

    // Scene settings.
    engine::Ref<engine::Image> thumnail;
    engine::Ref<engine::Image> hotImage;  // part of the cell's look; the code leaves it alone
    engine::Ref<engine::Text> text;       // the title
    engine::Ref<engine::Text> des;        // the second line
    engine::Ref<engine::Text> diffText;
    std::vector<engine::Color> diffColors;                // Easy, Normal, Hard
    std::vector<engine::Ref<engine::GameObject>> starts;  // star icons, in order
    engine::Ref<engine::Image> nextButton;
    std::vector<engine::Asset<engine::Sprite>> nextButtonSprites;  // locked, unlocked
    engine::Ref<engine::GameObject> hotObject;
    engine::Ref<engine::GameObject> newObject;

    // Set by the list that shows the cell.
    engine::Ref<engine::GameObject> templateObject;  // the template it was made from: its pool
    SelectSong selectedCell;
    TellPlayer tellPlayer;  // optional
    SongRef song;

    template <class V>
    void fields(V& v) {
        v("thumnail", thumnail);
        v("hotImage", hotImage);
        v("text", text);
        v("des", des);
        v("diffText", diffText);
        v("diffColors", diffColors);
        v("starts", starts);
        v("nextButton", nextButton);
        v("nextButtonSprites", nextButtonSprites);
        v("hotObject", hotObject);
        v("newObject", newObject);
        v("template", templateObject);
        v.Method("clickOnMe", &MenuCell::clickOnMe);
    }

    // Star icon i shows exactly when i < star.
    void SetStar(int star);
    // hot 0: no badge; 1: the hot badge; anything else: the new badge.
    void UpdateNewHotStatus();
    // "Easy", "Normal" or "Hard" in the difficulty's colour.
    void SetDiff(play::SongDifficultMode mode);
    // The unlocked picture when the progress store says the song is playable, else the locked one.
    void UpdateNextButton();
    // The cell's button: the click sound, then an interstitial request and the song at once for
    // an unlocked song, or a rewarded video ("menu") that starts the song when it is watched.
    void clickOnMe();
    // Starts the cell's song through its list's callback.
    void realClickMe();
};

// The catalogue's diff as the play screen's difficulty.
play::SongDifficultMode ConvertToDiff(int i);

// Sets a cell up to show a song, as both the menu's list and the win panel's suggestions do:
// its song, callback and template, title and second line, difficulty and badge, the thumbnail
// "chars/<character>/<icon>" (none when the pack lacks it), the stars from the progress store
// and the play button's picture.
void SetUpCell(MenuCell& cell, SongRef song, SelectSong selectedCell, engine::GameObject* templ);

}  // namespace menu

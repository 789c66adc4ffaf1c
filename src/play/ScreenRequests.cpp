// Opening the play and calibration screens by their requests.
#include "play/ScreenRequests.h"

#include "catalogue/SongData.h"
#include "play/PlaySession.h"
#include "play/Practice.h"

#include <utility>

namespace play {

PlayRequest PlayRequest::ForSong(engine::Engine& engine,
                                 std::shared_ptr<const catalogue::MenuSong> song) {
    PlayRequest r;
    r.song = std::move(song);
    if (Practice::chosen(engine)) {
        r.mode = Mode::Practice;
        r.rate = Practice::rate(engine);
    }
    return r;
}

bool Prepare(engine::Engine& engine, PlayRequest request) {
    if (request.mode == PlayRequest::Mode::Practice) {
        if (!Practice::Choose(engine, request.rate))
            return false;
    } else {
        Practice::Clear(engine);
    }
    PlaySession& session = PlaySession::Of(engine);
    if (request.mode == PlayRequest::Mode::Replay && request.replay)
        session.chosenReplay = std::move(request.replay);
    session.playReturn = request.returnTo;
    catalogue::SongData::SetSong(std::move(request.song));
    return true;
}

bool Open(engine::Engine& engine, PlayRequest request) {
    if (!Prepare(engine, std::move(request)))
        return false;
    Open(engine, Screen::GamePlay);
    return true;
}

void Open(engine::Engine& engine, const CalibrationRequest& request) {
    PlaySession::Of(engine).calibrationReturn = request.returnTo;
    Open(engine, Screen::Calibration);
}

}  // namespace play

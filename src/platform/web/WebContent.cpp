// The page's content parts (platform/web/page/game-page.js, Module.gameContent).
#include "platform/web/WebContent.h"

#include <emscripten.h>

#include <string>

EM_JS(void, game_web_content_fetch, (const char* part), {
    if (Module.gameContent)
        Module.gameContent.fetch(UTF8ToString(part));
});
// The part's stage (0 here, 1 missing, 2 fetching, 3 failed), its bytes here and in all into
// `bytes`, and its problem into `problem` (at most `cap` bytes with the terminator).
EM_JS(int, game_web_content_state, (const char* part, double* bytes, char* problem, int cap), {
    if (!Module.gameContent)
        return 0;
    const s = Module.gameContent.status(UTF8ToString(part));
    HEAPF64[bytes >> 3] = s.here;
    HEAPF64[(bytes >> 3) + 1] = s.total;
    stringToUTF8(s.problem || "", problem, cap);
    return s.stage;
});

EM_JS(int, game_web_content_any_fetching, (), {
    return Module.gameContent && Module.gameContent.anyFetching() ? 1 : 0;
});

namespace engine {

void WebContentOnDemand::Fetch(std::string_view part) {
    const std::string name(part);
    game_web_content_fetch(name.c_str());
}

ContentState WebContentOnDemand::State(std::string_view part) const {
    const std::string name(part);
    double bytes[2] = {0, 0};
    char problem[512] = {};
    const int stage = game_web_content_state(name.c_str(), bytes, problem, sizeof problem);
    ContentState s;
    switch (stage) {
        case 1:
            s.stage = ContentState::Stage::Missing;
            break;
        case 2:
            s.stage = ContentState::Stage::Fetching;
            break;
        case 3:
            s.stage = ContentState::Stage::Failed;
            s.problem = problem[0] ? problem : "a file of " + name + " could not be fetched";
            break;
        default:
            s.stage = ContentState::Stage::Here;
            break;
    }
    s.bytesHere = static_cast<uint64_t>(bytes[0]);
    s.bytesTotal = static_cast<uint64_t>(bytes[1]);
    return s;
}

bool WebContentOnDemand::AnyFetching() const {
    return game_web_content_any_fetching() != 0;
}

}  // namespace engine

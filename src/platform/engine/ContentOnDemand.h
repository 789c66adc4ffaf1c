// The content pack's files that a platform fetches only once they are wanted (in the browser: a
// song's stems and charts, the calibration's metronome), as game code asks about them: are these
// files here, fetch them, how far along. On the desktop the whole pack is on disk: all is here.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>

namespace engine {

// Where the files of one or more parts of the pack stand.
struct ContentState {
    enum class Stage {
        Here,      // every file is in the content folder
        Missing,   // not here, and not asked for yet
        Fetching,  // on its way
        Failed,    // a file could not be fetched (`problem` says which and why)
    };
    Stage stage = Stage::Here;
    uint64_t bytesHere = 0;
    uint64_t bytesTotal = 0;
    // The file that could not be fetched and why: "content/songs/x/Inst.ogg: 404 Not Found".
    std::string problem;

    bool here() const { return stage == Stage::Here; }
    bool failed() const { return stage == Stage::Failed; }
    // How far along, 0 to 1 (1 once here).
    float fraction() const;
};

class ContentOnDemand {
  public:
    virtual ~ContentOnDemand() = default;

    // Starts fetching the files of `part`, a folder of the pack ("songs/tamberlo",
    // "calibration"), unless they are here or on their way; a part that failed is tried again.
    // Never blocks: the files land in the content folder, and State says when they all have.
    virtual void Fetch(std::string_view part) = 0;
    // Where the part stands. A part the platform does not fetch on demand (a folder that came
    // with the pack, or one the pack does not have) is here.
    virtual ContentState State(std::string_view part) const = 0;
    // Whether any part is on its way (a host running fixed steps as fast as it can holds them
    // back meanwhile, so a wait for files counts the frames of the time it really takes).
    virtual bool AnyFetching() const { return false; }

    // Fetches the parts and sums up where they stand: failed if one failed (its problem), else
    // fetching while one is on its way, else here.
    ContentState Want(std::initializer_list<std::string_view> parts);
    // The same without asking for anything (a wait that must not fetch again after a failure).
    ContentState StateOf(std::initializer_list<std::string_view> parts) const;

    // The installed one: the desktop's (everything always here) until a platform or a test
    // installs another. Install returns the one it replaced; null puts the desktop's back.
    static ContentOnDemand& Current();
    static std::shared_ptr<ContentOnDemand> Install(std::shared_ptr<ContentOnDemand> content);
};

// The folder of a content path: "calibration" for "calibration/Inst"; empty at the top.
std::string_view ContentFolderOf(std::string_view path);

}  // namespace engine

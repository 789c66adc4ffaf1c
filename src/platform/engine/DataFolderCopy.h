// The data folder's copy kept elsewhere (the browser's IndexedDB): on such a platform a file
// written into the data folder is saved only once a copy made after the write has finished.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// How a write fared: the copy that carries it is still under way, has finished, or failed.
enum class CopyOutcome { Pending, Copied, Failed };

// Copies are numbered from 1 in the order they are asked for. A copy copies the folder as it is
// when the copy starts, so a later copy carries every write before it: a write is saved once a
// copy of its number or later has finished without error. What failed is copied again with the
// next write (nothing is retried on its own, so a full disk does not spin).
class DataFolderCopy {
  public:
    virtual ~DataFolderCopy() = default;

    // Where the copy goes, for the lines of a failure ("IndexedDB").
    virtual std::string_view where() const = 0;
    // Whether another game (another tab of the page) holds the copy: then this one must not
    // use the folder, as a second game on one folder is refused on the desktop.
    virtual bool heldElsewhere() const { return false; }

    // Asks for a copy of the folder after `fileWord` `file` ("store", "/data/preferences.dat")
    // was written. Returns the number of the copy that will carry it; the copy itself starts when
    // the platform gets to it (after the frame), so writes in one frame share a copy.
    uint64_t Ask(std::string_view fileWord, std::string_view file);
    // What became of the write that Ask numbered `number`; with Failed, `why` (when given) gets
    // the copy's reason.
    CopyOutcome Outcome(uint64_t number, std::string* why = nullptr) const;
    // Whether a copy was asked for and has not been started (StartDue hands it out).
    bool due() const;
    // The number of the copy to start now, 0 when none is due; the platform calls Finished with
    // it once the copy is done. Every number asked for up to it is carried by that copy.
    uint64_t StartDue();
    // The copy `number` is done: `error` empty when it reached the copy, else the reason. A
    // failure logs one line per file it leaves unsaved, as a failed write does on the desktop.
    void Finished(uint64_t number, std::string_view error);
    // Copies asked for and not yet finished.
    bool busy() const;

  private:
    struct Written {
        uint64_t number;
        std::string fileWord;
        std::string file;
    };
    mutable std::mutex mutex_;
    uint64_t asked_ = 0;
    uint64_t started_ = 0;
    // The newest copy finished, and whether it failed (and why).
    uint64_t finished_ = 0;
    std::string failure_;
    // Each copy that failed leaves its number here with its reason, until a later copy succeeds.
    uint64_t failedUpTo_ = 0;
    uint64_t lastGood_ = 0;
    // The files written since the last copy that succeeded, for the failure's lines.
    std::vector<Written> written_;
};

// The platform's copy, or none where the data folder is saved by its own writes (the desktop).
// Set once by the platform before the game writes anything; tests set a scripted one.
void SetDataFolderCopy(DataFolderCopy* copy);
DataFolderCopy* TheDataFolderCopy();

// A change to the data folder that is no file's write (a folder made, a file moved aside or taken
// out): where the folder is kept elsewhere, a copy carries it too, so that after a reload the
// folder is as the game left it (a message taken out of the push inbox is not delivered again).
// `what` and `path` name it in the lines of a failed copy ("folder", "/data/push-inbox").
void NoteDataFolderChange(std::string_view what, std::string_view path);

}  // namespace engine

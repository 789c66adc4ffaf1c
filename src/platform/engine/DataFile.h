// The app's own files in the data folder: reads with a size cap, appends and whole-file
// replacement that never follow a link or block on a pipe, and setting a damaged file aside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// Every file of the data folder is opened by one rule: a link under its name is never followed
// (refused when reading, never written through), an open never blocks (a pipe or device is
// refused before anything is read or written), a folder is never descended into through a link
// when listing, pruning or moving, and "not allowed" is told apart from damaged contents: only
// the latter may set a file aside.

struct DataFileRead {
    enum class Status { Read, Missing, Refused };
    Status status = Status::Missing;
    std::string data;
    // Why the file was refused: a link, not a regular file, over the cap, or the system's reason.
    std::string problem;
    // Why it was refused: the game may not open it (EACCES, EPERM, for the file or a folder
    // above it), a link, something other than a regular file (a folder, a pipe, a device), over
    // the cap, or any other system error (systemError says which).
    enum class Why { None, NotAllowed, Link, NotAFile, TooLarge, System };
    Why why = Why::None;
    // Refused for what it holds (over the cap), so setting it aside loses nothing; false for a
    // file the game may not open, a link, a pipe or a folder.
    bool contentsAtFault = false;
    // The errno of a refused open or read (EACCES: not allowed), 0 otherwise.
    int systemError = 0;
};

// The whole file when it is a regular file of at most `maxBytes`; Missing when there is none.
// With `what` ("a preference store"), the problem is the capped reader's own line for that kind of
// file, without the file's name in front.
DataFileRead ReadDataFile(const std::filesystem::path& file, size_t maxBytes,
                          std::string_view what = {});

// Opens `file` for appending, creating it owner-only (0600): never through a link, never
// blocking, and only when it is a regular file. The descriptor, or -1 with one line naming the
// file and the problem in `error`.
int OpenDataFileForAppend(const std::filesystem::path& file, std::string& error);

// Makes `folder` (and the folders above it that are missing) owner-only (0700). False with the
// reason in `error` when it cannot be made or is not a folder; with `linkAllowed` false, also
// when the name is a link (a subfolder of the data folder: "replays", "push-inbox").
bool MakeDataFolder(const std::filesystem::path& folder, bool linkAllowed, std::string& error);

struct DataFolderEntry {
    std::string name;
    bool regular = false;  // a regular file (links are never taken as what they point to)
    bool folder = false;   // a real folder, not a link to one
    uintmax_t size = 0;
    std::filesystem::file_time_type time;
};

// The entries of `folder`, without following a link at any of them or at the folder itself;
// false with the reason in `error` when it cannot be listed (or is a link).
bool ListDataFolder(const std::filesystem::path& folder, std::vector<DataFolderEntry>& entries,
                    std::string& error);

// Writes `data` to a temporary file beside `file`, flushes it to the disk, renames it over `file`
// and flushes the folder: a kill at any moment leaves the old file or the new one. False with the
// failing step and the system's reason in `error` ("renaming the temporary file over the store
// (Permission denied)"); the old file then stays as it was. Where the platform keeps the folder
// elsewhere too (DataFolderCopy.h), the write is saved only once its copy has finished:
// `copyNumber`, when given, gets the number of that copy (0 where there is no copy).
bool ReplaceDataFile(const std::filesystem::path& file, std::string_view data,
                     std::string_view fileWord, std::string& error, uint64_t* copyNumber = nullptr);

// Renames `file` to "<file>.corrupt-<local time>" (with "-2", "-3"... when that name is taken, so
// no later set-aside reuses it). The new name, or none with the system's reason in `error` (also
// when the free names run out, or a name cannot be looked at: an unsearchable folder, a name too
// long, a loop of links). Only the newest kMaxSetAsideFiles set-aside copies of a file are kept.
std::optional<std::filesystem::path> MoveDataFileAside(const std::filesystem::path& file,
                                                       std::string& error);
inline constexpr size_t kMaxSetAsideFiles = 5;

// The system's text for an errno value.
std::string ErrnoText(int error);

}  // namespace engine

namespace engine {

// A whole-file replacement handed to the data-file writer thread, so a frame never waits on the
// disk's flushes. With `keepNewest` above 0 the writer then removes the oldest files named
// "*<keepExtension>" in the file's folder (by modification time, then by name) until that many
// are left.
struct BackgroundWrite {
    std::filesystem::path file;
    std::string data;
    // When set, makes the data on the writer thread instead (costly text built off the frame).
    std::function<std::string()> makeData;
    std::string fileWord;  // what the file is, for the lines of a failure ("replay")
    size_t keepNewest = 0;
    std::string keepExtension;
};

// Queues the write and returns at once; the writer thread starts on first use. A failure is
// logged as an error naming the file. Writes still queued when the program ends are finished
// before it exits.
void ReplaceDataFileInBackground(BackgroundWrite write);
// Waits until every write queued so far is done (tests; the end of a run).
void WaitForBackgroundWrites();

}  // namespace engine

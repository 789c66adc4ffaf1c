// The app's own files in the data folder: reads with a size cap, whole-file replacement that a
// crash cannot cut in half, and setting a damaged file aside for whoever wants to rescue it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

struct DataFileRead {
    enum class Status { Read, Missing, Refused };
    Status status = Status::Missing;
    std::string data;
    // Why the file was refused: not a regular file, over the cap, or the system's reason.
    std::string problem;
};

// The whole file when it is a regular file of at most `maxBytes`; Missing when there is none.
DataFileRead ReadDataFile(const std::filesystem::path& file, size_t maxBytes);

// Writes `data` to a temporary file beside `file`, flushes it to the disk, renames it over `file`
// and flushes the folder: a kill at any moment leaves the old file or the new one. False with the
// failing step and the system's reason in `error` ("renaming the temporary file over the store
// (Permission denied)"); the old file then stays as it was.
bool ReplaceDataFile(const std::filesystem::path& file, std::string_view data,
                     std::string_view fileWord, std::string& error);

// Renames `file` to "<file>.corrupt-<local time>" (with "-2", "-3"... when that name is taken, so
// no later set-aside reuses it). The new name, or none with the system's reason in `error`.
std::optional<std::filesystem::path> MoveDataFileAside(const std::filesystem::path& file,
                                                       std::string& error);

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

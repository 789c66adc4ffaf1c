// The preference store: int, float and string values by key, kept in one file in the data folder
// and replaced whole on every save, so a crash or a kill never leaves a half-written store.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace engine {

// Values live in memory from the first call on (the file is read then) and reach the disk only
// through Save; the game saves after every progress write, and the app should save when it goes
// to the background. A key holds one value of one type: reading it as another type gives the
// default, and setting it with another type replaces it. Keys and values are any bytes.
//
// Before each replace the store as it was is kept as "<store>.bak". A store file whose contents
// are damaged is renamed aside (".corrupt-<time>" appended; the newest few are kept) and the
// backup's values are used when it is whole, else an empty store. A store file the game may not
// read (not allowed, a link, not a regular file) is no damage: it is left as it is, every save
// fails, and Problem says why. TakeNotice says which for the player.
class PreferenceStore {
  public:
    static bool HasKey(std::string_view key);
    static int GetInt(std::string_view key, int defaultValue = 0);
    static float GetFloat(std::string_view key, float defaultValue = 0.0f);
    static std::string GetString(std::string_view key, std::string_view defaultValue = "");

    static void SetInt(std::string_view key, int value);
    static void SetFloat(std::string_view key, float value);
    static void SetString(std::string_view key, std::string_view value);
    static void DeleteKey(std::string_view key);
    static void DeleteAll();

    // Writes the store if anything changed since the last save: a temporary file, flushed to the
    // disk, renamed over the old store. False (and an error line) when the store could not be
    // written; the old file then stays as it was and the values stay in memory for the next try.
    // Where the platform copies the data folder elsewhere (the browser's IndexedDB), a true here
    // is a write whose copy is under way: the save is done once LastSave says Saved, and a copy
    // that fails is a failed save (SaveProblem tells it; the next Save copies again). Never waits.
    static bool Save();

    // How the last save stands: Saving while its copy is under way, Failed while SaveProblem
    // has a line, Saved otherwise (also when nothing was saved yet).
    enum class SaveState { Saved, Saving, Failed };
    static SaveState LastSave();

    // Why the store cannot be used this run (one line naming the file), empty when it can.
    static std::string Problem();
    // The line of the last save that failed (the file, the step and the system's reason), until a
    // save succeeds; empty when none has failed.
    static std::string SaveProblem();
    // For the player, once: whether damaged progress was recovered from the backup or lost (the
    // next call gives nothing); empty when the store loaded whole.
    static std::string TakeNotice();

    // The store's file in the data folder.
    static std::filesystem::path FilePath();
    // Forgets the values in memory, unsaved changes included; the next call reads the file again
    // from the data folder as it is then (after a data-folder change, or in tests).
    static void Reload();
};

}  // namespace engine

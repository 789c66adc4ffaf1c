// The data-file writer thread: whole-file replacements queued by the frame loop, done in order.
#include "platform/engine/DataFile.h"
#include "platform/engine/Log.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace engine {
namespace fs = std::filesystem;

namespace {

// Lists the folder without following links (a link under a replay's name is not a replay, and a
// linked folder is never pruned) and removes the oldest regular files past `keep`.
void KeepNewest(const fs::path& folder, size_t keep, const std::string& extension) {
    std::vector<DataFolderEntry> entries;
    std::string error;
    if (!ListDataFolder(folder, entries, error)) {
        Log::Error("{}; the newest {} files are not picked out", error, keep);
        return;
    }
    std::vector<DataFolderEntry> files;
    for (DataFolderEntry& e : entries) {
        if (e.regular && e.name.size() > extension.size() && e.name.ends_with(extension))
            files.push_back(std::move(e));
    }
    if (files.size() <= keep)
        return;
    std::sort(files.begin(), files.end(), [](const DataFolderEntry& a, const DataFolderEntry& b) {
        return a.time != b.time ? a.time > b.time : a.name > b.name;
    });
    for (size_t i = keep; i < files.size(); ++i) {
        const fs::path file = folder / files[i].name;
        if (::unlink(file.c_str()) != 0 && errno != ENOENT)
            Log::Error("{}: cannot be removed ({})", file.string(), ErrnoText(errno));
    }
}

class Writer {
  public:
    ~Writer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        // Loop returns only once the queue is empty, so joining here finishes the writes still
        // queued.
        if (thread_.joinable())
            thread_.join();
    }

    void Queue(BackgroundWrite w) {
#if defined(__EMSCRIPTEN__)
        // The browser has one thread: the write happens now, into the page's data folder, whose
        // store copies it out when the frame ends.
        Write(w);
        ++queued_;
        ++finished_;
        return;
#endif
        {
            std::lock_guard lock(mutex_);
            queue_.push_back(std::move(w));
            ++queued_;
            if (!thread_.joinable())
                thread_ = std::thread([this] { Loop(); });
        }
        wake_.notify_all();
    }

    void Wait() {
        std::unique_lock lock(mutex_);
        // Fixed on entry, so later writes do not prolong the wait: with 5 queued and 3 finished,
        // it ends when finished_ reaches 5.
        const uint64_t target = queued_;
        done_.wait(lock, [&] { return finished_ >= target; });
    }

  private:
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stop_ || !queue_.empty(); });
            if (queue_.empty())
                return;  // stopping, and nothing left to write
            BackgroundWrite w = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            Write(w);
            lock.lock();
            // Failed writes count too; otherwise Wait would never return after one.
            ++finished_;
            done_.notify_all();
        }
    }

    static void Write(BackgroundWrite& w) {
        if (w.makeData)
            w.data = w.makeData();
        std::string error;
        if (!MakeDataFolder(w.file.parent_path(), false, error) ||
            !ReplaceDataFile(w.file, w.data, w.fileWord, error)) {
            Log::Error("The {} {} was not saved: {}", w.fileWord, w.file.string(), error);
            return;
        }
        if (w.keepNewest > 0)
            KeepNewest(w.file.parent_path(), w.keepNewest, w.keepExtension);
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<BackgroundWrite> queue_;
    uint64_t queued_ = 0;
    uint64_t finished_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

Writer& TheWriter() {
    static Writer writer;
    return writer;
}

}  // namespace

void ReplaceDataFileInBackground(BackgroundWrite write) {
    TheWriter().Queue(std::move(write));
}

void WaitForBackgroundWrites() {
    TheWriter().Wait();
}

}  // namespace engine

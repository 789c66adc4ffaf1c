// The data-file writer thread: whole-file replacements queued by the frame loop, done in order.
#include "platform/engine/DataFile.h"
#include "platform/engine/Log.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace engine {
namespace fs = std::filesystem;

namespace {

void KeepNewest(const fs::path& folder, size_t keep, const std::string& extension) {
    struct Entry {
        fs::file_time_type time;
        fs::path path;
    };
    std::vector<Entry> files;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string name = p.filename().string();
        if (name.size() <= extension.size() ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        std::error_code typeError;
        if (!it->is_regular_file(typeError))
            continue;
        std::error_code timeError;
        const fs::file_time_type t = it->last_write_time(timeError);
        files.push_back({timeError ? fs::file_time_type::min() : t, p});
    }
    if (ec) {
        Log::Error("{}: cannot be listed to keep the newest {} files ({})", folder.string(), keep,
                   ec.message());
        return;
    }
    if (files.size() <= keep)
        return;
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time > b.time : a.path.filename() > b.path.filename();
    });
    for (size_t i = keep; i < files.size(); ++i) {
        std::error_code removeError;
        if (!fs::remove(files[i].path, removeError) && removeError)
            Log::Error("{}: cannot be removed ({})", files[i].path.string(), removeError.message());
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
            ++finished_;
            done_.notify_all();
        }
    }

    static void Write(BackgroundWrite& w) {
        if (w.makeData)
            w.data = w.makeData();
        std::error_code ec;
        fs::create_directories(w.file.parent_path(), ec);
        std::string error;
        if (!ReplaceDataFile(w.file, w.data, w.fileWord, error)) {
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

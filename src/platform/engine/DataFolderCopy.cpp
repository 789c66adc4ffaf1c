// The ledger of the data folder's copies: which write each copy carries and how it came out.
#include "platform/engine/DataFolderCopy.h"

#include "platform/engine/Log.h"

#include <algorithm>
#include <atomic>

namespace engine {
namespace {

std::atomic<DataFolderCopy*> g_copy{nullptr};

}  // namespace

uint64_t DataFolderCopy::Ask(std::string_view fileWord, std::string_view file) {
    std::lock_guard lock(mutex_);
    ++asked_;
    // One entry per file: its newest write is the one that matters.
    std::erase_if(written_, [&](const Written& w) { return w.file == file; });
    written_.push_back({asked_, std::string(fileWord), std::string(file)});
    return asked_;
}

CopyOutcome DataFolderCopy::Outcome(uint64_t number, std::string* why) const {
    std::lock_guard lock(mutex_);
    if (lastGood_ >= number)
        return CopyOutcome::Copied;
    if (finished_ < number)
        return CopyOutcome::Pending;
    if (why)
        *why = failure_;
    return CopyOutcome::Failed;
}

bool DataFolderCopy::due() const {
    std::lock_guard lock(mutex_);
    return asked_ > started_;
}

uint64_t DataFolderCopy::StartDue() {
    std::lock_guard lock(mutex_);
    if (asked_ <= started_)
        return 0;
    started_ = asked_;
    return started_;
}

void DataFolderCopy::Finished(uint64_t number, std::string_view error) {
    std::vector<Written> unsaved;
    {
        std::lock_guard lock(mutex_);
        finished_ = std::max(finished_, number);
        if (error.empty()) {
            lastGood_ = std::max(lastGood_, number);
            failure_.clear();
            std::erase_if(written_, [&](const Written& w) { return w.number <= number; });
            return;
        }
        failure_ = std::string(error);
        // Each file is told once per failed write of it.
        for (const Written& w : written_) {
            if (w.number <= number && w.number > failedUpTo_)
                unsaved.push_back(w);
        }
        failedUpTo_ = std::max(failedUpTo_, number);
    }
    for (const Written& w : unsaved)
        Log::Error("The {} {} was not saved: its copy to {} failed ({})", w.fileWord, w.file,
                   where(), error);
}

bool DataFolderCopy::busy() const {
    std::lock_guard lock(mutex_);
    return finished_ < asked_;
}

void SetDataFolderCopy(DataFolderCopy* copy) {
    g_copy.store(copy);
}

DataFolderCopy* TheDataFolderCopy() {
    return g_copy.load();
}

void NoteDataFolderChange(std::string_view what, std::string_view path) {
    if (DataFolderCopy* copy = TheDataFolderCopy())
        copy->Ask(what, path);
}

}  // namespace engine

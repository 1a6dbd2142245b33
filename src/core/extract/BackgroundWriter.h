// Small files finished on a second thread. Creating a file and filling it
// are both mostly the system's work; while the run's thread creates the
// next file, this one writes the bytes of the file before, sets its date and
// permissions and closes it. When the writer falls behind, the run's thread
// finishes waiting files too, rather than wait idle.
#pragma once

#include "platform/Platform.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ozlo {

// One file handed over: open and empty, its bytes already read from the
// archive. The writer fills in the results; the run keeps the rest for when
// it collects the job (and for asking about a failure then).
struct TFinishJob {
    std::unique_ptr<TFileStream> File;
    std::string Path;
    std::string Data;
    // The folders made for it, removed again when it is discarded.
    std::vector<std::string> MadeFolders;
    bool SetAttributes = false;
    unsigned Mode = 0;
    double ModTime = 0;
    // Results: the message of a failed write; otherwise the system's error
    // numbers of setting the permissions and the date (0 when set).
    std::string WriteError;
    int PermissionsError = 0, DateError = 0;
};

// Appends what is written to it to a string: the archive copies an entry's
// data here instead of into its file.
class TAppendStream : public TStream {
public:
    explicit TAppendStream(std::string& Out) : out_(Out) {}
    int64_t Read(void*, int64_t) override { return 0; }
    int64_t Write(const void* buffer, int64_t count) override;
    int64_t Seek(int64_t, TSeekOrigin) override { return static_cast<int64_t>(out_.size()); }
    int64_t Size() override { return static_cast<int64_t>(out_.size()); }

private:
    std::string& out_;
};

// A queue of at most kDepth jobs, started in the order handed over and
// collected in that order. Used from one thread (the run's); the thread
// starts with the first job and ends with the writer.
class TBackgroundWriter {
public:
    static constexpr size_t kDepth = 16;
    // A sleeping writer is woken when this many jobs wait.
    static constexpr uint64_t kWakeAt = kDepth / 2;
    // Entries up to this size are handed over: their data is one chunk.
    static constexpr int64_t kLargestEntry = 61440;

    TBackgroundWriter() = default;
    ~TBackgroundWriter();
    TBackgroundWriter(const TBackgroundWriter&) = delete;
    TBackgroundWriter& operator=(const TBackgroundWriter&) = delete;

    bool Empty() const { return collected_ == handedOver_; }
    bool Full() const { return handedOver_ - collected_ == kDepth; }
    // The job to fill next (its buffers are reused); only when not Full().
    TFinishJob& Next() { return jobs_[handedOver_ % kDepth]; }
    // Hands the job returned by Next() to the writer.
    void HandOver();
    // The oldest job not collected, once finished; with Wait, waits for it,
    // otherwise nullptr while it is still being written. nullptr when Empty().
    TFinishJob* Oldest(bool Wait);
    // Finishes waiting jobs, or waits, until kRoomAfterFull of the jobs not
    // collected are finished: the run then hands over that many without
    // stopping again, instead of stopping once per file while the writer is
    // behind.
    void WaitForRoom();
    static constexpr uint64_t kRoomAfterFull = kDepth / 2;
    // The oldest job is dealt with: its slot is free again.
    void Collect();
    // The jobs not collected, oldest first, after waiting for all of them.
    size_t WaitForAll();
    TFinishJob& Pending(size_t i) { return jobs_[(collected_ + i) % kDepth]; }
    // The place of a job among the kDepth, for what the caller keeps beside it.
    size_t SlotOf(const TFinishJob& job) const { return static_cast<size_t>(&job - jobs_); }

private:
    bool StartThread();
    void Work();
    static void Finish(TFinishJob& job);
    // Until the first Count jobs ever handed over are finished, the calling
    // (run's) thread finishes those not started and waits for the rest; the
    // writer wakes it only once they are.
    void WaitUntilFinished(std::unique_lock<std::mutex>& lock, uint64_t Count);
    // Takes the oldest job not started, finishes it and marks it finished.
    void FinishNextStarted(std::unique_lock<std::mutex>& lock);

    TFinishJob jobs_[kDepth];
    uint64_t handedOver_ = 0;  // run's thread only
    uint64_t collected_ = 0;   // run's thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    uint64_t queued_ = 0;    // jobs handed over, as the writer sees them
    uint64_t started_ = 0;   // jobs taken by one of the threads to finish
    uint64_t finished_ = 0;  // jobs finished, all of those before them too
    // The number (from 1) of the last job finished in each slot: a job may
    // finish before an older one still being written.
    uint64_t finishedIn_[kDepth] = {};
    bool writerWaits_ = false, quit_ = false;
    uint64_t runWaitsFor_ = 0;  // the finished_ the waiting run needs; 0: it does not wait
    std::thread thread_;
};

}  // namespace ozlo

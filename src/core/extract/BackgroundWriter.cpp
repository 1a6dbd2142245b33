/*
 * Runs the small-file queue: the run's thread fills jobs and hands them over, and a writer thread,
 * started by the first hand-over, writes each file, sets its attributes and releases it.
 * handedOver_ and collected_ belong to the run's thread, while queued_, started_ and finished_ are
 * guarded by the mutex. Each counter maps to a slot modulo kDepth. Either thread may claim the
 * next unstarted job. finished_ advances only over an unbroken run of finished jobs, so Oldest
 * never returns a job still being written.
 */
#include "extract/BackgroundWriter.h"

#include <algorithm>
#include <exception>
#include <system_error>

namespace ozlo {

int64_t TAppendStream::Write(const void* buffer, int64_t count)
{
    out_.append(static_cast<const char*>(buffer), static_cast<size_t>(count));
    return count;
}

// The writer checks quit_ only when nothing is queued, so any jobs still queued are finished
// before the join returns.
TBackgroundWriter::~TBackgroundWriter()
{
    if (!thread_.joinable())
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void TBackgroundWriter::HandOver()
{
    // Without a thread, the job is done inline and all counters move together. A later hand-over
    // tries to start the thread again.
    if (!thread_.joinable() && !StartThread()) {
        // No second thread to be had: the job is finished here and now.
        Finish(Next());
        ++handedOver_;
        std::lock_guard<std::mutex> lock(mutex_);
        queued_ = started_ = finished_ = handedOver_;
        return;
    }
    ++handedOver_;
    bool wake = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queued_ = handedOver_;
        // A writer that ran out of work sleeps until a few jobs wait (or the
        // run waits for it): waking it costs more than a small file.
        wake = writerWaits_ && queued_ - started_ >= kWakeAt;
    }
    if (wake)
        wake_.notify_all();
}

bool TBackgroundWriter::StartThread()
{
    try {
        thread_ = std::thread([this] { Work(); });
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

TFinishJob* TBackgroundWriter::Oldest(bool Wait)
{
    if (Empty())
        return nullptr;
    std::unique_lock<std::mutex> lock(mutex_);
    // The oldest uncollected job is finished only once finished_ has passed collected_.
    if (finished_ <= collected_) {
        if (!Wait)
            return nullptr;
        WaitUntilFinished(lock, collected_ + 1);
    }
    return &jobs_[collected_ % kDepth];
}

void TBackgroundWriter::WaitForRoom()
{
    std::unique_lock<std::mutex> lock(mutex_);
    // For example, with collected_ 10 and 16 jobs outstanding (handedOver_ 26), this waits for
    // finished_ to reach 18. The target is capped at handedOver_.
    WaitUntilFinished(lock, std::min(collected_ + kRoomAfterFull, handedOver_));
}

void TBackgroundWriter::WaitUntilFinished(std::unique_lock<std::mutex>& lock, uint64_t Count)
{
    // The run's thread first finishes unstarted jobs itself and sleeps only when the remaining
    // ones are in the writer's hands.
    while (started_ < queued_ && finished_ < Count)
        FinishNextStarted(lock);
    if (finished_ >= Count)
        return;
    // Tells the writer which finished_ value should wake this thread.
    runWaitsFor_ = Count;
    wake_.wait(lock, [this, Count] { return finished_ >= Count; });
    runWaitsFor_ = 0;
}

void TBackgroundWriter::FinishNextStarted(std::unique_lock<std::mutex>& lock)
{
    // The job is claimed under the lock and written without it, so the other thread can claim the
    // next one meanwhile.
    const uint64_t number = started_++;
    lock.unlock();
    Finish(jobs_[number % kDepth]);
    lock.lock();
    finishedIn_[number % kDepth] = number + 1;
    // With finished_ at 3, job 4 may finish first and store 5, but finished_ stays 3. When job 3
    // stores 4, finished_ moves to 4 and then to 5. Stale values from earlier rounds never match,
    // because they differ by kDepth.
    while (finished_ < started_ && finishedIn_[finished_ % kDepth] == finished_ + 1)
        ++finished_;
}

void TBackgroundWriter::Collect()
{
    ++collected_;
}

size_t TBackgroundWriter::WaitForAll()
{
    if (!Empty()) {
        std::unique_lock<std::mutex> lock(mutex_);
        WaitUntilFinished(lock, handedOver_);
    }
    return static_cast<size_t>(handedOver_ - collected_);
}

void TBackgroundWriter::Finish(TFinishJob& job)
{
    // Slots are reused, so the results of an earlier job are cleared first.
    job.WriteError.clear();
    job.PermissionsError = job.DateError = 0;
    try {
        job.File->WriteBuffer(job.Data.data(), static_cast<int64_t>(job.Data.size()));
    } catch (const std::exception& e) {
        job.WriteError = e.what();
    }
    // Permissions and date are set only after a successful write.
    if (job.WriteError.empty() && job.SetAttributes) {
        job.PermissionsError = job.File->SetPermissions(job.Mode);
        job.DateError = job.File->SetModTime(job.ModTime);
    }
    // The stream is destroyed here, on the finishing thread, and not when the job is collected.
    job.File.reset();
}

void TBackgroundWriter::Work()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        if (started_ == queued_) {
            if (quit_)
                return;
            // This lets HandOver know that a notify is needed to get the writer going again.
            writerWaits_ = true;
            wake_.wait(lock, [this] { return quit_ || started_ != queued_; });
            writerWaits_ = false;
            continue;
        }
        FinishNextStarted(lock);
        // The run is woken only once the count it waits for has been reached, not after each job.
        if (runWaitsFor_ != 0 && finished_ >= runWaitsFor_)
            wake_.notify_all();
    }
}

}  // namespace ozlo

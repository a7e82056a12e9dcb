// SPDX-License-Identifier: MIT
#include "tools/tevrin-vet/second_thread.h"

#include <system_error>
#include <utility>

// Emscripten builds without threads unless asked for them, as the page is.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
#define TEVRIN_NO_THREADS 1
#endif

namespace tevrin {

SecondThread::SecondThread()
{
#ifndef TEVRIN_NO_THREADS
    try {
        // If starting the thread throws std::system_error, threaded_ stays false and every job
        // runs inside give().
        thread_ = std::thread([this] { serve(); });
        threaded_ = true;
    } catch (const std::system_error&) {
        threaded_ = false; // no thread to be had: jobs run in the owner's
    }
#endif
}

SecondThread::~SecondThread()
{
    if (!threaded_)
        return;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        // stopping_ is set under the lock so serve() sees it. serve() returns only once the queue
        // is empty, so the join waits for every job given.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void SecondThread::give(std::function<void()> job)
{
    if (!threaded_) {
        // Run inline, a job's exception goes straight to give()'s caller and done_ is not counted.
        job();
        ++done_;
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void SecondThread::waitFor(std::size_t count)
{
    if (!threaded_)
        return;
    std::unique_lock<std::mutex> lock(mutex_);
    // The wait also ends when any job has thrown. After that, every later call throws again, even
    // for counts whose jobs all succeeded.
    changed_.wait(lock, [this, count] { return done_ >= count || thrown_; });
    if (thrown_)
        std::rethrow_exception(thrown_);
}

std::size_t SecondThread::done()
{
    if (!threaded_)
        return done_;
    const std::lock_guard<std::mutex> lock(mutex_);
    return done_;
}

void SecondThread::serve()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
        if (jobs_.empty())
            return; // stopping, with nothing left to run
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        // The lock is released while the job runs so that give() and done() are not blocked.
        lock.unlock();
        std::exception_ptr thrown;
        try {
            job();
        } catch (...) {
            thrown = std::current_exception();
        }
        lock.lock();
        ++done_;
        // Only the first exception is kept, and later ones are dropped.
        if (thrown && !thrown_)
            thrown_ = thrown;
        changed_.notify_all();
    }
}

} // namespace tevrin

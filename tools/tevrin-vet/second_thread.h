// SPDX-License-Identifier: MIT
#pragma once

// A second thread that runs jobs for its owner, in the order they are given:
// tevrin-vet vets every other image on it, so that a run over many images
// keeps two cores busy. Where there are no threads (the page's WebAssembly)
// or none can be started, a job runs at once, in the owner's thread.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace tevrin {

class SecondThread {
public:
    SecondThread();
    ~SecondThread(); // after the jobs given have run
    SecondThread(const SecondThread&) = delete;
    SecondThread& operator=(const SecondThread&) = delete;

    // Queues a job: the owner gives the next before the last is done, so
    // that the thread goes from one to the next without sleeping between.
    void give(std::function<void()> job);
    // Returns when the first `count` jobs given have run; throws what one threw.
    void waitFor(std::size_t count);
    // How many of the jobs given have run, now.
    std::size_t done();
    // False where jobs run at once in the owner's thread.
    bool threaded() const { return threaded_; }

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_; // given and not yet started
    std::size_t done_ = 0;
    std::exception_ptr thrown_; // by a job, for waitFor() to throw again
    bool stopping_ = false;
    std::thread thread_;
    bool threaded_ = false;
};

} // namespace tevrin

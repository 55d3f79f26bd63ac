#pragma once
// The libcurl side of HttpSession: one I/O thread driving every transfer on
// a single multi handle. libcurl is loaded by that thread when the first
// transfer is added (CurlLibrary), so a process that makes no request never
// loads it; when it cannot be loaded every transfer fails with a message
// that names it.
//
// add() may be called from any thread. A transfer whose task is cancelled
// is dropped on the thread's next turn without a word; any other ends in
// exactly one call of its `finished` on the I/O thread, and only after that
// call does it stop counting in count().
//
// holdLoading() keeps every transport's thread from loading libcurl until
// releaseLoading() or for at most kLoadingHold seconds: the application
// holds it while it draws its first frame, so the loader's work (and its
// hold on the process's address space) does not compete with that frame.
// Transfers added meanwhile wait; nothing is lost.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kit/net/HttpMessage.h"
#include "kit/net/HttpTask.h"

namespace kit {

struct CurlLibrary;

class CurlTransport {
public:
    struct Job {
        HttpRequest request;
        std::shared_ptr<HttpTask::Exchange> task;
        // The reply or the error, on the I/O thread.
        std::function<void(HttpResponse)> finished;
    };

    // Loads the library (CurlLibrary::get or a stand-in).
    using Loader = std::function<const CurlLibrary*(std::string* error)>;

    // Made, with its thread, by the first call.
    static CurlTransport& shared();
    // A transport of its own (tests); its thread loads through `load`.
    explicit CurlTransport(Loader load);
    // The transport when one was made, else nullptr (counting and waking
    // need none).
    static CurlTransport* existing();

    static constexpr double kLoadingHold = 1.0;
    static void holdLoading();
    static void releaseLoading();

    void add(Job job);
    // Wakes the I/O thread so that a cancelled task's transfer stops soon.
    void wake();
    // Transfers added and not yet finished or dropped.
    std::size_t count() const { return count_.load(); }

    ~CurlTransport();
    CurlTransport(const CurlTransport&) = delete;
    CurlTransport& operator=(const CurlTransport&) = delete;

private:
    struct Transfer;

    void run(const Loader& load);
    void failEvery(const std::string& why);
    std::vector<std::shared_ptr<Transfer>> live(std::deque<std::shared_ptr<Transfer>> fresh);
    bool start(const std::shared_ptr<Transfer>& t);
    void finish(void* easy, int result);
    void finishWith(Transfer& t);
    void dropCancelled();
    void settled(const Transfer& t);
    void release(Transfer& t);

    const CurlLibrary* curl_ = nullptr;  // set by the I/O thread
    void* multi_ = nullptr;              // likewise; under mutex_ for wake()
    std::thread thread_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool stopping_ = false;
    std::deque<std::shared_ptr<Transfer>> incoming_;
    std::map<void*, std::shared_ptr<Transfer>> active_;  // I/O thread only
    std::atomic<std::size_t> count_{0};
    static std::atomic<CurlTransport*> existing_;
};

}  // namespace kit

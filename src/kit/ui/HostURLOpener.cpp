/*
 * Checks a URL's characters, then starts the configured program on it without a shell. A detached
 * thread waits for the child and posts the exit status back to the caller's run loop. The program
 * name lives in a mutex-guarded static that setProgram and program share.
 */
#include "kit/ui/HostURLOpener.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <vector>

#include "kit/foundation/Log.h"
#include "kit/foundation/RunLoop.h"

extern char** environ;

namespace kit {

namespace {

std::mutex& programMutex() {
    static std::mutex m;
    return m;
}

std::string& programSlot() {
    static std::string program = "xdg-open";
    return program;
}

}  // namespace

void HostURLOpener::setProgram(std::string program) {
    std::lock_guard<std::mutex> lock(programMutex());
    // An empty name restores the default, so the slot never holds an empty program.
    programSlot() = program.empty() ? std::string("xdg-open") : std::move(program);
}

std::string HostURLOpener::program() {
    std::lock_guard<std::mutex> lock(programMutex());
    return programSlot();
}

bool HostURLOpener::isAcceptable(const std::string& url) {
    // A leading '-' could read as an option; bytes up to space and from DEL upward (controls,
    // blanks, non-ASCII) are refused.
    if (url.empty() || url.front() == '-') return false;
    for (char c : url) {
        auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7f) return false;
    }
    return true;
}

bool HostURLOpener::open(const std::string& url, Done done) {
    if (!isAcceptable(url)) {
        Log::line("host: refused to open an address with blanks, controls or non-ASCII text");
        return false;
    }
    std::string name = program();
    std::vector<char*> argv{name.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, name.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        Log::line("host: could not start " + name);
        return false;
    }
    // The loop is captured here, so done runs on the run loop current at the call to open, not on
    // the waiting thread.
    std::thread([pid, loop = RunLoop::current().ref(), done = std::move(done)]() mutable {
        int status = 0;
        pid_t r;
        do {
            r = waitpid(pid, &status, 0);
        } while (r < 0 && errno == EINTR);
        // Exit code when the child exited normally; -1 when waitpid failed or a signal ended it.
        int code = (r == pid && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
        if (done) loop.post([done = std::move(done), code] { done(code); });
    }).detach();
    return true;
}

}  // namespace kit

/*
 * Starts a program with posix_spawn in a given folder, with its standard output and error sharing
 * the write end of one pipe, and reads that pipe back line by line under a poll timeout. reap
 * collects the exit status once and caches it; stop and the destructor signal a child that is
 * still running before reaping it.
 */
#include "support/ChildProcess.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace testsupport {

ChildProcess::ChildProcess(const std::string& directory, std::vector<std::string> arguments) {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output and error share one pipe, so their lines come back interleaved.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    std::vector<char*> argv;
    for (auto& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    // A child is its own run: the shard settings of the test run that starts
    // it would make a test program child run another shard's tests, or none.
    std::vector<char*> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "GTEST_", 6) != 0) env.push_back(*e);
    env.push_back(nullptr);
    // posix_spawn does not search PATH, so argv[0] must be a path; on failure pid_ is -1 and
    // started() is false.
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), env.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end so that read returns 0 once every process holding that end
    // has closed it.
    close(fds[1]);
    fd_ = fds[0];
}

ChildProcess::~ChildProcess() {
    stop();
    if (fd_ >= 0) close(fd_);
}

std::optional<std::string> ChildProcess::readLine() {
    for (;;) {
        if (auto n = buffer_.find('\n'); n != std::string::npos) {
            std::string line = buffer_.substr(0, n);
            buffer_.erase(0, n + 1);
            output_ += line + "\n";
            return line;
        }
        pollfd p{fd_, POLLIN, 0};
        // A timeout, a poll error or a missing fd ends the read with nullopt.
        if (fd_ < 0 || poll(&p, 1, kHangGuardMs) <= 0) return std::nullopt;
        char chunk[4096];
        ssize_t n = read(fd_, chunk, sizeof chunk);
        if (n <= 0) return std::nullopt;
        buffer_.append(chunk, std::size_t(n));
    }
}

bool ChildProcess::waitForLine(const std::string& text) {
    while (auto line = readLine())
        if (line->find(text) != std::string::npos) return true;
    return false;
}

int ChildProcess::wait() {
    while (readLine()) {
    }
    return reap();
}

int ChildProcess::stop(int signal) {
    if (pid_ <= 0) return status_;
    kill(pid_, signal);
    return reap();
}

int ChildProcess::reap() {
    if (pid_ <= 0) return status_;
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    // A child ended by a signal gives -1; because pid_ is already cleared, later stop or reap
    // calls return this cached status.
    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return status_;
}

}  // namespace testsupport

#pragma once
// A program run by a test in a folder of its own, its standard output and
// error read back through one pipe, line by line. A hung child is guarded
// against (60 s without output ends a read), never waited for.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ChildProcess {
public:
    // A guard against a hung child, not a wait for anything to happen.
    static constexpr int kHangGuardMs = 60000;

    ChildProcess(const std::string& directory, std::vector<std::string> arguments);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    // The next line of output; nullopt at its end or when none comes before
    // the hang guard.
    std::optional<std::string> readLine();
    // Reads until a line containing text; false at the end of the output.
    bool waitForLine(const std::string& text);
    // Reads everything up to the end of the output, then the exit status.
    int wait();
    // SIGTERM (or the given signal: SIGKILL for a crash), then the exit
    // status (-1 when a signal ended it).
    int stop(int signal = 15);
    // Everything read so far.
    const std::string& output() const { return output_; }

private:
    int reap();
    pid_t pid_ = -1;
    int fd_ = -1;
    int status_ = -1;
    std::string buffer_;
    std::string output_;
};

}  // namespace testsupport

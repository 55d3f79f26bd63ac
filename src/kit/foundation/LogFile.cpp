/*
 * Appends time-stamped lines to one log file and keeps its size near a cap. open() makes the
 * folder, opens the file and checks that it is a regular file, then seeds the running size from
 * the file's length. write() builds the entry, then under the mutex rotates when needed, appends
 * the entry and counts the bytes written.
 */
#include "kit/foundation/LogFile.h"

#include "kit/foundation/XdgFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

namespace kit {

namespace {

// O_APPEND puts each write at the current end even when another process appends too; O_NOFOLLOW
// refuses a symlink at the path; the 0600 mode applies only when the file is created.
int openForAppend(const std::string& path) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// "2026-12-13 18:04:05.123 " in local time.
std::string timestamp() {
    using namespace std::chrono;
    auto now = system_clock::now();
    std::time_t seconds = system_clock::to_time_t(now);
    auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char text[40];
    // strftime fills 19 characters, which leaves room in 40 for ".123 " and the terminator; the
    // milliseconds are the remainder of the same instant, so 1234567 ms gives 567.
    std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    std::snprintf(text + n, sizeof text - n, ".%03d ", int(millis));
    return text;
}

// Loops over short writes and retries on EINTR; any other error returns false, possibly after part
// of the data was written.
bool writeAll(int fd, const std::string& data) {
    const char* p = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += n;
        left -= std::size_t(n);
    }
    return true;
}

}  // namespace

std::string LogFile::defaultFolder() {
    const std::string state = XdgFolders::state();
    return state.empty() ? "" : state + "/placetag";
}

std::shared_ptr<LogFile> LogFile::open(const std::string& folder, std::string* error, std::uintmax_t cap) {
    auto fail = [&](const std::string& why) -> std::shared_ptr<LogFile> {
        if (error) *error = why;
        return nullptr;
    };
    if (folder.empty()) return fail("no state folder ($XDG_STATE_HOME and $HOME are unset)");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) return fail("cannot make " + folder + ": " + ec.message());
    std::string path = (std::filesystem::path(folder) / kFileName).string();
    int fd = openForAppend(path);
    if (fd < 0) return fail("cannot open " + path + ": " + std::strerror(errno));
    struct stat st{};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail(path + " is not a regular file");
    }
    return std::make_shared<LogFile>(Token{}, std::move(path), fd, std::uintmax_t(st.st_size), cap);
}

LogFile::LogFile(Token, std::string path, int fd, std::uintmax_t size, std::uintmax_t cap)
    : path_(std::move(path)), fd_(fd), size_(size), cap_(cap) {}

LogFile::~LogFile() {
    if (fd_ >= 0) ::close(fd_);
}

bool LogFile::rotate() {
    // Another process may share the file; a failed rename only means the
    // file keeps growing a little past its cap.
    std::string older = path_ + ".1";
    if (::rename(path_.c_str(), older.c_str()) != 0) return false;
    int fd = openForAppend(path_);
    if (fd < 0) return false;
    ::close(fd_);
    fd_ = fd;
    size_ = 0;
    return true;
}

bool LogFile::write(const std::string& line) {
    std::string entry = timestamp() + line + "\n";
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) return false;
    // An empty file never rotates, so an entry longer than the cap is still written. With a cap of
    // 100, a size of 90 and a 20-byte entry, 110 > 100 triggers a rotation first; when the
    // rotation succeeds, the entry starts the new file at size 20.
    if (size_ > 0 && size_ + entry.size() > cap_) rotate();
    if (!writeAll(fd_, entry)) return false;
    size_ += entry.size();
    return true;
}

}  // namespace kit

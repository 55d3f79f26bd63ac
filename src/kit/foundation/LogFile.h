#pragma once
// The log's file in the application's state folder. Lines are appended with
// the local time in front; when a line would take the file past its size cap,
// the file becomes FILE.1 (replacing the one before) and a new file starts,
// so at most about twice the cap is kept. The folder is made when missing
// and the files are for their owner only (0600). Thread-safe.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kit {

class LogFile {
public:
    static constexpr std::uintmax_t kDefaultCap = 4u * 1024u * 1024u;
    static constexpr const char* kFileName = "placetag.log";

    // $XDG_STATE_HOME/placetag, else ~/.local/state/placetag; "" without
    // either variable.
    static std::string defaultFolder();

    // Opens (creates) folder/placetag.log; nullptr with a reason when it
    // cannot.
    static std::shared_ptr<LogFile> open(const std::string& folder, std::string* error = nullptr,
                                         std::uintmax_t cap = kDefaultCap);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    const std::string& path() const { return path_; }
    std::uintmax_t cap() const { return cap_; }
    // Appends the line; false when it could not be written.
    bool write(const std::string& line);

    struct Token {};
    LogFile(Token, std::string path, int fd, std::uintmax_t size, std::uintmax_t cap);

private:
    bool rotate();

    std::mutex mutex_;
    std::string path_;
    int fd_ = -1;
    std::uintmax_t size_ = 0;
    std::uintmax_t cap_ = 0;
};

}  // namespace kit

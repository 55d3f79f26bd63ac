/*
 * Writes through a temporary file in the target's folder and renames it into place. The
 * constructor opens the temporary file, as a locked unnamed file when the lock option is set and
 * that works, else through mkostemps; append() writes to it, prepare() syncs it once, and commit()
 * or commitNew() renames it. The first errno is kept in error_ and later steps then refuse;
 * discard() and the destructor unlink an uncommitted temporary file.
 */
#include "kit/foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <vector>

namespace kit {

namespace {

// "a/b" gives "a", "b" gives ".", "/b" gives "/".
std::string folderOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool AtomicFile::write(const std::string& path, std::string_view bytes, const Options& options, int* error) {
    AtomicFile file(path, options);
    bool ok = file.append(bytes) && file.commit(path);
    if (!ok && error) *error = file.error();
    return ok;
}

AtomicFile::AtomicFile(const std::string& target, Options options) : options_(std::move(options)) {
    // With target /d/notes.txt and default options the pattern becomes /d/.notes.txt.XXXXXX.tmp.
    const std::string prefix = options_.tempPrefix ? *options_.tempPrefix : "." + nameOf(target) + ".";
    const std::string folder = folderOf(target);
    if (options_.lock && openLocked(folder, prefix)) return;
    std::string pattern = folder + "/" + prefix + "XXXXXX" + options_.tempSuffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // The suffix length tells mkostemps how many characters follow the six Xs, which it replaces
    // in the buffer.
    fd_ = ::mkostemps(name.data(), int(options_.tempSuffix.size()), O_CLOEXEC);
    if (fd_ < 0) {
        error_ = errno;
        return;
    }
    temp_ = name.data();
    // Held until the file has its name.
    if (options_.lock && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) fail(errno);
    // The mask keeps only permission bits, so file-type bits never reach fchmod.
    if (!error_ && ::fchmod(fd_, options_.mode & 07777) != 0) fail(errno);
}

bool AtomicFile::openLocked(const std::string& folder, const std::string& prefix) {
    // An unnamed file is locked before it gets its temporary name, so a
    // clean-up never sees it unlocked. File systems without unnamed files
    // (or a system without /proc) take the plain way.
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, options_.mode & 07777);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fchmod(fd, options_.mode & 07777) != 0) {
        ::close(fd);
        return false;
    }
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device random;
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    // Up to 100 random six-letter names; only a taken name (EEXIST) tries another, any other error
    // gives up so the constructor falls back to mkostemps.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = folder + "/" + prefix;
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        name += options_.tempSuffix;
        // Linking /proc/self/fd/N with AT_SYMLINK_FOLLOW names the unnamed file without reopening
        // it, so the lock stays on this open file.
        if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            fd_ = fd;
            temp_ = name;
            return true;
        }
        if (errno != EEXIST) break;
    }
    ::close(fd);
    return false;
}

AtomicFile::~AtomicFile() {
    if (!committed_) discard();
}

void AtomicFile::discard() {
    // Removed while still locked, so no clean-up sees it unlocked first.
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void AtomicFile::fail(int error) {
    if (!error_) error_ = error ? error : EIO;
}

bool AtomicFile::append(const void* bytes, std::size_t size) {
    if (fd_ < 0 || error_) return false;
    const char* p = static_cast<const char*>(bytes);
    // Short writes continue where they stopped, EINTR retries, and a write of zero bytes counts as
    // a full disk.
    while (size > 0) {
        ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            fail(errno);
            return false;
        }
        if (n == 0) {
            fail(ENOSPC);
            return false;
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool AtomicFile::prepare() {
    if (fd_ < 0 || error_) return false;
    // Syncs once, so a flush() before commit makes the commit's own prepare() cost nothing.
    if (synced_) return true;
    int rc = 0;
    if (options_.sync == Sync::Full) rc = ::fsync(fd_);
    if (options_.sync == Sync::Data) rc = ::fdatasync(fd_);
    if (rc != 0) {
        fail(errno);
        return false;
    }
    synced_ = true;
    return true;
}

bool AtomicFile::finish(const std::string& path) {
    // Marked committed before closing, so the destructor never unlinks, since the temporary name
    // is now the target's.
    committed_ = true;
    temp_.clear();
    if (fd_ >= 0 && ::close(fd_) != 0) {
        fail(errno);
        fd_ = -1;
        // Named, but its last bytes may be lost: not kept under its name.
        ::unlink(path.c_str());
        return false;
    }
    fd_ = -1;
    return true;
}

bool AtomicFile::commit(const std::string& path) {
    if (committed_) return false;
    // keepMode copies the replaced file's permission bits; a target that does not exist yet keeps
    // options_.mode.
    if (options_.keepMode && fd_ >= 0 && !error_) {
        struct stat old {};
        if (::stat(path.c_str(), &old) == 0 && ::fchmod(fd_, old.st_mode & 07777) != 0) fail(errno);
    }
    if (!prepare()) {
        discard();
        return false;
    }
    // Without a lock the file is closed before the rename, so a failed close still leaves the
    // earlier file; with a lock it stays open and locked until after the rename.
    if (!options_.lock) {
        int rc = ::close(fd_);
        fd_ = -1;
        if (rc != 0) {
            fail(errno);
            discard();
            return false;
        }
    }
    if (::rename(temp_.c_str(), path.c_str()) != 0) {
        fail(errno);
        discard();
        return false;
    }
    if (!options_.lock) {
        committed_ = true;
        temp_.clear();
        return true;
    }
    return finish(path);
}

bool AtomicFile::commitNew(const std::string& path) {
    if (committed_) return false;
    // Only EEXIST from an earlier commitNew is cleared, so the next name can be tried; any other
    // error still refuses.
    if (error_ == EEXIST) error_ = 0;  // an earlier name was taken: try this one
    if (!prepare()) return false;
    if (::renameat2(AT_FDCWD, temp_.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0)
        return finish(path);
    int e = errno;
    // EINVAL or ENOSYS means the file system or kernel lacks RENAME_NOREPLACE.
    if (e == EINVAL || e == ENOSYS) {
        // File systems without no-replace renames: a hard link fails on an
        // existing name just the same.
        if (::link(temp_.c_str(), path.c_str()) == 0) {
            ::unlink(temp_.c_str());
            return finish(path);
        }
        e = errno;
    }
    // The temporary file is not discarded here, so commitNew can be called again with another
    // name.
    error_ = e;
    return false;
}

}  // namespace kit

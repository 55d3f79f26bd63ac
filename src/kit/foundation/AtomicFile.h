#pragma once
// Writing a file so that a reader sees the earlier file or the whole new
// one, never a part: the bytes go to a temporary file in the target's
// folder (made with mkostemps, so two writers never share one), which is
// then renamed into place. A write that fails at any step leaves the
// earlier file as it was and removes its temporary file.
//
// Options:
// - sync: flush the data to the disk before the rename (Full: fsync, Data:
//   fdatasync), so that a crash leaves the earlier or the new file;
// - mode: the new file's permissions; keepMode: a file that is replaced
//   keeps its own;
// - lock: an exclusive flock on the temporary file from its creation until
//   it has its name (a clean-up that skips locked temporary files, such as
//   the photo library's, leaves a live writer alone): the file is made
//   unnamed (O_TMPFILE), locked, then linked under its temporary name, so
//   no clean-up ever finds it unlocked; it is closed after the rename;
// - tempPrefix / tempSuffix: the temporary name, <prefix>XXXXXX<suffix>
//   (default: "." + the target's name + "." ... ".tmp").
//
// commit() replaces an existing file; commitNew() never does: it fails
// with EEXIST (the temporary file stays for a try under another name).
// Thread-safe as far as the file system is; one AtomicFile per thread.

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

class AtomicFile {
public:
    enum class Sync { None, Data, Full };
    struct Options {
        Sync sync = Sync::Full;
        mode_t mode = 0600;
        bool keepMode = false;
        bool lock = false;
        std::optional<std::string> tempPrefix;  // nullopt: "." + the target's name + "."
        std::string tempSuffix = ".tmp";
    };

    // The whole file in one call. False when anything failed; *error (when
    // given) then holds the errno.
    static bool write(const std::string& path, std::string_view bytes, const Options& options,
                      int* error = nullptr);
    static bool write(const std::string& path, std::string_view bytes) {
        return write(path, bytes, Options{});
    }

    // Step by step: opens a temporary file in the folder of target (the name
    // only names the temporary file; commit takes the final path).
    AtomicFile(const std::string& target, Options options);
    // Removes the temporary file unless it was committed.
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // For writers of their own (copy_file_range, ...): the temporary file.
    int fd() const { return fd_; }
    const std::string& tempPath() const { return temp_; }
    // errno of the first failure; 0 while all went well.
    int error() const { return error_; }
    // Records a failure of a writer of the caller's own (the commit then refuses).
    void fail(int error);

    bool append(const void* bytes, std::size_t size);
    bool append(std::string_view bytes) { return append(bytes.data(), bytes.size()); }
    // Syncs the data as the options say (a commit does it otherwise), so a
    // caller can tell a failed write from a failed rename.
    bool flush() { return prepare(); }
    // Renames the temporary file over path.
    bool commit(const std::string& path);
    // Renames it to path only when no file has that name.
    bool commitNew(const std::string& path);
    // Whether the temporary file was renamed (also when closing it failed
    // afterwards, which removes it again and makes the commit fail).
    bool wasRenamed() const { return committed_; }

private:
    bool openLocked(const std::string& folder, const std::string& prefix);
    bool prepare();
    bool finish(const std::string& path);
    void discard();

    Options options_;
    std::string temp_;
    int fd_ = -1;
    int error_ = 0;
    bool synced_ = false;
    bool committed_ = false;
};

}  // namespace kit

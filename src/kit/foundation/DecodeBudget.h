#pragma once
// The memory a picture's decode may take, and the budget the large decodes
// share.
//
// A decode's cost must follow what its file holds, not what its header
// claims: a 15 KB file may claim 55000 x 55000 pixels. So each decode is
// allowed a fixed amount (kFreeBytes: the scaled decode of a baseline photo
// of any size for a thumbnail or the screen) plus an amount that grows with
// its file (kBytesPerFileByte for every byte: a 15 MB progressive 4:4:4
// photo may take the 290 MB its coefficients need, a 15 KB file claiming
// the same size may not), and never more than kSharedBytes: enough for the
// coefficients of a 128-megapixel progressive 4:4:4 photo, or of 256
// megapixels in 4:2:0.
//
// A progressive or multi-scan JPEG keeps the coefficients of its whole
// picture, however calm (and so small) its file: such a decode may always
// take what a real 12-megapixel photo of any subsampling, turned upright,
// needs at the same scale (the decoder works that out and hands it as the
// floor), and beyond that what its file's size allows.
//
// Time follows the file's size as well: each scan of a multi-scan JPEG walks
// every block of the components it covers, data or none, so the blocks a
// decode may walk (kFreeBlockWalks, plus kBlockWalksPerFileByte for every
// byte) bound the scans it runs; a real photo walks a few blocks per byte.
//
// Decodes within kFreeBytes run side by side as they come. Larger ones take
// their bytes from one budget of kSharedBytes that every decoding thread
// shares (the picker's thumbnail workers, the pictures' own loader): each
// waits, in the order they asked, until the decodes before it leave room,
// so together they never go past it.
//
// Thread-safe.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace kit {

class DecodeBudget {
public:
    static constexpr long long kFreeBytes = 16ll << 20;
    static constexpr long long kBytesPerFileByte = 64;
    static constexpr long long kSharedBytes = 768ll << 20;
    static constexpr long long kFreeBlockWalks = 8'000'000;
    static constexpr long long kBlockWalksPerFileByte = 8;

    // What a decode of a file of this many bytes may take (at least floor,
    // never more than kSharedBytes).
    static long long allowance(long long fileBytes, long long floor = 0);
    // Why a decode that needs `needed` bytes may not run for a file of this
    // size ("the picture needs 180 MB to decode, more than a file of 15 KB
    // may take"), or nullopt when it may.
    static std::optional<std::string> refusal(long long needed, long long fileBytes,
                                              long long floor = 0);
    // The blocks a multi-scan decode of a file of this many bytes may walk.
    static long long blockWalks(long long fileBytes);

    // The budget every decode shares.
    static DecodeBudget& shared();

    explicit DecodeBudget(long long sharedBytes = kSharedBytes, long long freeBytes = kFreeBytes);
    DecodeBudget(const DecodeBudget&) = delete;
    DecodeBudget& operator=(const DecodeBudget&) = delete;

    // Bytes taken from a budget, given back when it ends (or is assigned
    // another reservation).
    class Reservation {
    public:
        Reservation() = default;
        Reservation(Reservation&& other) noexcept;
        Reservation& operator=(Reservation&& other) noexcept;
        Reservation(const Reservation&) = delete;
        Reservation& operator=(const Reservation&) = delete;
        ~Reservation();
        long long bytes() const { return bytes_; }

    private:
        friend class DecodeBudget;
        Reservation(DecodeBudget* budget, long long bytes) : budget_(budget), bytes_(bytes) {}
        void release();
        DecodeBudget* budget_ = nullptr;
        long long bytes_ = 0;
    };

    // Takes `bytes` for a decode: at once within the free amount, else from
    // the shared budget, waiting for the decodes that asked before and for
    // room. More than the whole budget is never given (the empty
    // reservation comes back at once: callers check refusal() first).
    // A decode cancelled while it waits (DecodeCancel) leaves the line and
    // gets the empty reservation: callers check DecodeCancel::requested().
    Reservation reserve(long long bytes);
    // Wakes the waiting decodes to look at their cancellation.
    void wakeWaiters();

    // For tests: the bytes taken from the shared budget now, and how many
    // decodes wait for room.
    long long inUse() const;
    int waiting() const;

private:
    void give(long long bytes);
    // Moves serving_ past the places of decodes that left the line.
    void skipAbandoned();
    const long long sharedBytes_;
    const long long freeBytes_;
    mutable std::mutex mutex_;
    std::condition_variable room_;
    long long used_ = 0;
    std::uint64_t nextTicket_ = 0;  // the next asker's place in line
    std::uint64_t serving_ = 0;     // the place whose turn it is
    int waiting_ = 0;
    std::set<std::uint64_t> abandoned_;  // places of cancelled waiters
};

}  // namespace kit

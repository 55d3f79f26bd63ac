#pragma once
// Stopping a decode that is under way.
//
// A decode's owner makes a Token and runs the decode inside a Watch of it on
// the decoding thread; the decoders look at requested() between rows and
// scans (libjpeg's progress monitor, the PNG row loop) and stop within a few
// milliseconds of cancel(), reporting the decode as cancelled. A decode
// waiting for room in the shared DecodeBudget stops waiting as well.
//
// A thread with no Watch is never cancelled. Thread-safe.

#include <atomic>
#include <memory>

namespace kit {

class DecodeCancel {
public:
    using Token = std::shared_ptr<std::atomic<bool>>;

    static Token makeToken() { return std::make_shared<std::atomic<bool>>(false); }
    // Sets the token and wakes decodes waiting for budget.
    static void cancel(const Token& token);

    // While it lives, decodes on this thread watch the token (nullptr:
    // none). Watches nest; the innermost holds.
    class Watch {
    public:
        explicit Watch(Token token);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

    private:
        Token token_;
        const std::atomic<bool>* previous_;
    };

    // Whether the decode on this thread was cancelled.
    static bool requested();
    // The error text a cancelled decode reports.
    static const char* message() { return "the decode was cancelled"; }
};

}  // namespace kit

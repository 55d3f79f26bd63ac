#pragma once
// The one shared date formatter of the date helpers. It keeps no state of its
// own: every user sets the pattern it needs right before formatting or
// parsing, so the pattern (and style) left behind is the last user's.
// Made on first use with the formatter's defaults (the device's zone, the
// POSIX locale) and kept for the life of the process. Main thread only.

#include <memory>

#include "shell/DateFormatter.h"

class QVDataFormatter : public DateFormatter {
public:
    static std::shared_ptr<QVDataFormatter> shareInstance();
};

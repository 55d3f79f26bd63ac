#pragma once
// A welcome record: a downloadable welcome picture with the window of time in
// which it may be shown and its weight among the records valid at once.
// Nothing in the system makes one; the frame is kept for the scheduled
// welcome pictures. Texts are nil until set.

#include <optional>
#include <string>
#include <utility>

#include "shell/QVDAOModelBase.h"

class QVWelcomeModel : public QVDAOModelBase {
public:
    QVWelcomeModel() = default;

    // "qv_welcome".
    static std::string getTableName();
    // "uuid".
    static std::string getPrimaryKey();

    const std::optional<std::string>& uuid() const { return uuid_; }
    void setUuid(std::optional<std::string> v) { uuid_ = std::move(v); }
    // "yyyy-MM-dd HH:mm:ss" texts.
    const std::optional<std::string>& display_begin_time() const { return beginTime_; }
    void setDisplay_begin_time(std::optional<std::string> v) { beginTime_ = std::move(v); }
    const std::optional<std::string>& display_end_time() const { return endTime_; }
    void setDisplay_end_time(std::optional<std::string> v) { endTime_ = std::move(v); }
    const std::optional<std::string>& display_url() const { return url_; }
    void setDisplay_url(std::optional<std::string> v) { url_ = std::move(v); }
    // The weight, as integer text.
    const std::optional<std::string>& display_probability() const { return probability_; }
    void setDisplay_probability(std::optional<std::string> v) { probability_ = std::move(v); }

private:
    std::optional<std::string> uuid_;
    std::optional<std::string> beginTime_;
    std::optional<std::string> endTime_;
    std::optional<std::string> url_;
    std::optional<std::string> probability_;
};

#pragma once
// The system's own server as the development server plays it (POST with
// form-encoded bodies, JSON replies under "result"):
//   /devicelog/create   appends the device-log fields (deviceid,
//                       localizedModel, osModel, osVersion, pnsToken,
//                       systemName) as one JSON line to the log file;
//   /location/hotlist   the hot places ("user" and "token" are accepted
//                       as they come);
//   /location/list      the places whose Chinese or English name matches
//                       "name" (an empty name lists every place).
// Place lists answer {"result":{"code":0,"message":"ok","list":[{"id",
// "nameCn","nameEn","latitude","longitude","type"}]}} with the coordinates
// as six-decimal WGS-84 texts (also inside China: the application writes
// them into photos unchanged). Refused
// requests get HTTP 400 with {"result":{"code":400,"message":...}}.

#include <mutex>
#include <string>

#include "devserver/SampleData.h"
#include "devserver/ServiceReply.h"

namespace devserver {

class OwnServerService {
public:
    // The longest value a device-log field may have.
    static constexpr std::size_t kMaxFieldLength = 1024;

    explicit OwnServerService(std::string deviceLogPath) : deviceLogPath_(std::move(deviceLogPath)) {}

    // Thread-safe: concurrent requests append whole lines.
    ServiceReply createDeviceLog(const Params& form);
    static ServiceReply hotList(const SampleData& data, const Params& form);
    static ServiceReply list(const SampleData& data, const Params& form);

    const std::string& deviceLogPath() const { return deviceLogPath_; }

private:
    std::string deviceLogPath_;
    std::mutex mutex_;
};

}  // namespace devserver

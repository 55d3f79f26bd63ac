/*
 * Static helpers for the screens, in four groups. Date texts are parsed with the pattern
 * getDateFormatter picks by their length, then split into calendar fields in the device's time
 * zone by localFields; compareDate is the one helper that compares by UTC day instead. Images are
 * drawn with kit::Painter onto new ARGB32 cairo surfaces, whose bytes imageOf copies into a
 * kit::Image. saveImageToContactsWithCustomerDAOModel chains those pieces: captioning, then JPEG
 * encoding, then the address book. Text checks use either a compiled regex or a single
 * left-to-right scan, and no call depends on state left by another.
 */
#include "shell/QVCommonFunction.h"

#include <cairo.h>

#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string_view>
#include <system_error>

#include "kit/device/AddressBook.h"
#include "kit/device/Device.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/Format.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PropertyList.h"
#include "kit/foundation/RunLoop.h"
#include "kit/foundation/Settings.h"
#include "kit/photos/JpegEncoder.h"
#include "kit/photos/PhotoDecoder.h"
#include "kit/render/Painter.h"
#include "kit/ui/Application.h"
#include "kit/ui/TextLayout.h"
#include "kit/ui/TextMeasure.h"
#include "kit/ui/TextUnits.h"
#include "shell/DateFormatter.h"
#include "shell/DateString.h"
#include "shell/DeviceTimeZone.h"
#include "shell/MessageHUD.h"
#include "shell/QVCustomerDAOModel.h"
#include "kit/foundation/UUID.h"

namespace fs = std::filesystem;

namespace {

// Calendar fields of a moment in the device's time zone.
struct Fields {
    // Month and day count from 1, hour runs 0 to 23 and millisecond 0 to 999, as localFields fills
    // them.
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, millisecond = 0;
};

Fields localFields(const kit::Date& date) {
    // Whole milliseconds first, so that 0.042 seconds never reads as 41 ms.
    long long ms = std::llround(date.secondsSince1970 * 1000);
    // Floor division: -0.5 s gives ms = -500 and seconds = -1, so the millisecond becomes -500 -
    // (-1000) = 500 and never goes negative.
    long long seconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    // The zone's offset is asked for at the UTC second itself, and adding it gives the wall-clock
    // second count that days and time of day are split from.
    const long long wall =
        seconds + DeviceTimeZone::current()->secondsFromGMT(static_cast<double>(seconds));
    // Same floor division by whole days, so a wall time just before 1970 falls on the previous day
    // and ofDay stays within 0 to 86399.
    long long days = wall >= 0 ? wall / 86400 : -((-wall + 86399) / 86400);
    long long ofDay = wall - days * 86400;
    long long year = 0;
    Fields f;
    DeviceTimeZone::civilFromDays(days, year, f.month, f.day);
    f.year = static_cast<int>(year);
    f.hour = static_cast<int>(ofDay / 3600);
    f.minute = static_cast<int>(ofDay % 3600 / 60);
    f.second = static_cast<int>(ofDay % 60);
    f.millisecond = static_cast<int>(ms - seconds * 1000);
    return f;
}

// Left-pads the decimal text with zeros up to width; a longer text comes back unchanged, e.g.
// pad(7, 2) is "07" and pad(123, 2) is "123".
std::string pad(long value, int width) {
    std::string s = std::to_string(value);
    while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
    return s;
}

// "0%ld" below 10, else "%ld".
std::string twoDigits(long value) { return value < 10 ? "0" + std::to_string(value) : std::to_string(value); }

// A date text read by a new formatter with the pattern its length chooses.
std::optional<kit::Date> parseByLength(const std::optional<std::string>& text) {
    // A missing text gives nullopt before any formatter is made.
    if (!text) return std::nullopt;
    return DateFormatter(QVCommonFunction::getDateFormatter(*text)).dateFromString(*text);
}

// The UTC day "yyyy-MM-dd" of a moment (the first ten characters of a
// date's description).
std::string utcDay(double seconds) {
    // Floor, not truncation, so a moment half a second before 1970 still counts as the previous
    // UTC day.
    std::time_t t = static_cast<std::time_t>(std::floor(seconds));
    std::tm tm{};
    gmtime_r(&t, &tm);
    return pad(tm.tm_year + 1900, 4) + "-" + pad(tm.tm_mon + 1, 2) + "-" + pad(tm.tm_mday, 2);
}

// The pattern is compiled on each call, and a pattern the regex library rejects counts as no match
// rather than throwing.
bool matches(const std::string& text, const char* pattern) {
    try {
        return std::regex_match(text, std::regex(pattern));
    } catch (const std::regex_error&) {
        return false;
    }
}

// Deletes every occurrence of what, with nothing put in its place; each search resumes where the
// deleted text began.
void replaceAll(std::string& text, const std::string& what) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
}

// Rejects empty names, "." and "..", any slash, backslash or NUL, so joining the name to the
// Documents folder cannot lead out of it.
bool isPlainFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\\') == std::string::npos && name.find('\0') == std::string::npos;
}

kit::SurfacePtr newSurface(int width, int height) {
    // Each drawing surface uses ARGB32 pixels; the surface is released through kit::SurfacePtr.
    return kit::SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
}

std::shared_ptr<kit::Image> imageOf(cairo_surface_t* surface) {
    // Pending drawing is flushed first, or the bytes read below could miss it.
    cairo_surface_flush(surface);
    kit::Pixels pixels;
    pixels.width = cairo_image_surface_get_width(surface);
    pixels.height = cairo_image_surface_get_height(surface);
    pixels.stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (!data) return nullptr;
    // The copy spans stride times height bytes, so any padding at the end of each row comes along
    // with the pixels.
    pixels.data.assign(data, data + static_cast<std::size_t>(pixels.stride) * pixels.height);
    return kit::Image::fromPixels(std::move(pixels));
}

}  // namespace

// Works on a copy, so the caller's text is untouched.
bool QVCommonFunction::isMobileNumber(const std::string& text) {
    std::string number = text;
    replaceAll(number, "-");
    replaceAll(number, " ");
    // After stripping, "+86 1xx-xxxx-xxxx" reads as eleven digits starting with 1, which is the
    // form all five patterns expect.
    replaceAll(number, "+86");
    static const char* patterns[] = {
        R"(^1(3[0-9]|5[0-35-9]|8[0235-9])\d{8}$)",
        R"(^1(34[0-8]|(3[5-9]|5[017-9]|8[2478])\d)\d{7}$)",
        R"(^1(3[0-2]|5[256]|8[56])\d{8}$)",
        R"(^1((33|53|8[0139])[0-9]|349)\d{7}$)",
        R"(^1((77|7[05689])[0-9])\d{7}$)",
    };
    // Any single pattern matching the whole text is enough; the patterns are only tried in order.
    for (const char* p : patterns) {
        if (matches(number, p)) return true;
    }
    return false;
}

// The URL and e-mail checks read the text once, left to right, with no
// backtracking and no recursion, so a text of any length is safe. They
// accept the same texts as the patterns written beside them.

namespace {

// White space as the C locale knows it (what "\s" stands for).
bool isWhiteSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isAsciiLetterOrDigit(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9'); }

}  // namespace

// ^((http)|(https))+:[^\s]+\.[^\s]*$
bool QVCommonFunction::isValidUrl(const std::string& text) {
    // The scheme holds no ":", so it ends at the first one: "http" and
    // "https", at least one, one after another.
    const std::size_t colon = text.find(':');
    // No colon, or a colon at the start, leaves no scheme, so the text fails at once.
    if (colon == std::string::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon;) {
        // The four characters must be "http"; a scheme cut short, as in "htt:", compares "htt:"
        // and fails.
        if (text.compare(i, 4, "http") != 0) return false;
        i += 4;
        // An optional "s" after each "http", so "https:" stops at i = 5 = colon and "httpx:" fails
        // on the next pass.
        if (i < colon && text[i] == 's') ++i;
    }
    // Then text without white space, with a "." after its first character.
    const std::string_view rest = std::string_view(text).substr(colon + 1);
    for (char c : rest)
        if (isWhiteSpace(c)) return false;
    return rest.find('.', 1) != std::string_view::npos;
}

// [A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4}, the whole text
bool QVCommonFunction::isValidEmail(const std::string& text) {
    // The name holds no "@", so it ends at the first one.
    const std::size_t at = text.find('@');
    // The name before "@" must hold at least one character.
    if (at == std::string::npos || at == 0) return false;
    for (std::size_t i = 0; i < at; ++i) {
        char c = text[i];
        if (!isAsciiLetterOrDigit(c) && c != '.' && c != '_' && c != '%' && c != '+' && c != '-') return false;
    }
    const std::string_view domain = std::string_view(text).substr(at + 1);
    for (char c : domain)
        if (!isAsciiLetterOrDigit(c) && c != '.' && c != '-') return false;
    // The ending holds letters only, so it follows the last ".", which
    // must have something before it.
    const std::size_t dot = domain.rfind('.');
    // A domain whose only "." is its first character, as in "a@.com", has nothing before that dot
    // and fails.
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view ending = domain.substr(dot + 1);
    if (ending.size() < 2 || ending.size() > 4) return false;
    for (char c : ending)
        if (!isAsciiLetter(c)) return false;
    return true;
}

// Year, month and day are written without leading zeros, the hour and minute with two digits.
std::optional<std::string> QVCommonFunction::getYMDHMDate(const std::optional<std::string>& text) {
    auto date = parseByLength(text);
    if (!date) return std::nullopt;
    Fields f = localFields(*date);
    return std::to_string(f.year) + "年" + std::to_string(f.month) + "月" + std::to_string(f.day) + "日 " +
           twoDigits(f.hour) + ":" + twoDigits(f.minute);
}

std::optional<std::string> QVCommonFunction::getHMDateStr(const std::optional<std::string>& text) {
    auto date = parseByLength(text);
    if (!date) return std::nullopt;
    Fields f = localFields(*date);
    return twoDigits(f.hour) + ":" + twoDigits(f.minute);
}

std::optional<std::string> QVCommonFunction::getYMDDate(const std::optional<std::string>& text) {
    auto date = parseByLength(text);
    if (!date) return std::nullopt;
    Fields f = localFields(*date);
    // Unlike getYMDHMDate, every field is zero-padded here, which lets isTwoDateSameDay compare
    // these texts directly.
    return pad(f.year, 4) + "-" + pad(f.month, 2) + "-" + pad(f.day, 2);
}

std::string QVCommonFunction::getDateStr(const kit::Value&) {
    Fields f = localFields(getCurremtDate());
    // No padding, so month 6 and day 1 end the text as "-6-1".
    return std::to_string(f.year) + "-" + std::to_string(f.month) + "-" + std::to_string(f.day);
}

std::string QVCommonFunction::getDateMillisecond() {
    Fields f = localFields(getCurremtDate());
    // Hour 0 reads as 12 and hour 13 as 1; nothing marks morning or afternoon.
    int hour12 = f.hour % 12 == 0 ? 12 : f.hour % 12;
    return pad(f.year, 4) + "-" + pad(f.month, 2) + "-" + pad(f.day, 2) + " " + pad(hour12, 2) + ":" +
           pad(f.minute, 2) + ":" + pad(f.second, 2) + ":" + pad(f.millisecond, 3);
}

std::string QVCommonFunction::getTimeIntervalSince1970() {
    // The cast drops the fraction toward zero, so 1.9 seconds reads as "1".
    return std::to_string(static_cast<long long>(getCurremtDate().secondsSince1970));
}

// Every "now" in this class comes from the main run loop's clock, never from the system clock
// directly.
kit::Date QVCommonFunction::getCurremtDate() { return kit::RunLoop::main().date(); }

std::optional<kit::Date> QVCommonFunction::stringToDate(const std::string& text) {
    return DateString::dateFrom_yyyyMMddHHmmss(text);
}

// Days are compared as calendar UTC days, not 24-hour windows: a moment 23 hours before now is
// still "today" when both share a UTC day.
int QVCommonFunction::compareDate(const kit::Date& date) {
    double now = getCurremtDate().secondsSince1970;
    std::string day = utcDay(date.secondsSince1970);
    if (day == utcDay(now)) return 1;
    if (day == utcDay(now - 86400)) return 0;
    if (day == utcDay(now + 86400)) return 2;
    return 3;
}

// Compares in the device's time zone, so it can disagree with compareDate near midnight UTC.
bool QVCommonFunction::isSameDay(const kit::Date& date1, const kit::Date& date2) {
    Fields a = localFields(date1);
    Fields b = localFields(date2);
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

void QVCommonFunction::showAlertWithMessage(const std::optional<std::string>& message,
                                            const std::optional<std::string>& title,
                                            std::weak_ptr<kit::AlertViewDelegate>) {
    // The class answers no alert callback, so the alert has no delegate.
    auto alert = kit::AlertView::create(title, message, std::weak_ptr<kit::AlertViewDelegate>(),
                                        std::string("确定"));
    alert->show();
}

std::string QVCommonFunction::getUUID() { return kit::UUID::make(); }

// Returns false and logs on every refusal or failure; the name check runs before the file system
// is touched.
bool QVCommonFunction::renameFileName(const std::string& oldName, const std::string& newName) {
    if (!isPlainFileName(oldName) || !isPlainFileName(newName)) {
        kit::Log::line("重命名失败：" + std::string("the file name is not a plain name in Documents"));
        return false;
    }
    const fs::path folder = kit::AppHome::shared().documents();
    const fs::path from = folder / oldName;
    const fs::path to = folder / newName;
    std::error_code ec;
    // An error while checking counts as a missing file as well.
    if (!fs::exists(from, ec)) {
        kit::Log::line("重命名失败：" + std::string("The file “") + oldName + "” doesn’t exist.");
        return false;
    }
    // A file or folder already at the new name is deleted first, contents and all; renaming a file
    // to its own name deletes nothing.
    if (from != to && fs::exists(to, ec)) fs::remove_all(to, ec);
    fs::rename(from, to, ec);
    if (ec) {
        kit::Log::line("重命名失败：" + ec.message());
        return false;
    }
    return true;
}

// Example: width 100 measures at 90; an empty text counts one font line, and 16 is added and the
// sum rounded up.
double QVCommonFunction::heightForString(const std::string& text, const kit::Font& font, double width) {
    // A text view lays its text out 5 points in from either side and 8 points
    // from top and bottom.
    double inner = std::max(1.0, width - 10);
    kit::Size size = kit::TextMeasure::measure(text, font, inner);
    double lines = text.empty() ? font.lineHeight() : size.height;
    return std::ceil(lines + 16);
}

// Lengths are counted in UTF-16 units, e.g. "yyyy-MM-dd HH:mm:ss" is 19 units and chooses the
// second pattern.
std::string QVCommonFunction::getDateFormatter(const std::string& text) {
    std::size_t length = kit::text::utf16Length(text);
    if (length >= 20) return "yyyy-MM-dd HH:mm:ss:SSS";
    if (length >= 11) return "yyyy-MM-dd HH:mm:ss";
    return "yyyy-MM-dd";
}

// Any code outside the five gives "", which leaves blanks in the alert's texts.
std::string QVCommonFunction::authorizeName(int type) {
    switch (type) {
        case kAuthorizeCamera: return "相机";
        case kAuthorizePhoto: return "照片";
        case kAuthorizeLocation: return "位置";
        case kAuthorizeContacts: return "通讯录";
        case kAuthorizeMicrophone: return "麦克风";
        default: return "";
    }
}

float QVCommonFunction::systemVersionNumber() {
    return kit::fmt::parseFloat(kit::Device::current().systemVersion());
}

// Systems 8 and later get an extra "设置" button beside "好"; the tag lets a shared delegate tell the
// alert types apart.
void QVCommonFunction::AuthorizeAlert(int type, std::weak_ptr<kit::AlertViewDelegate> delegate) {
    const std::string name = authorizeName(type);
    std::string title = "\"定位\"没有访问" + name + "的权限";
    std::string message = "请在系统\"设置\"->\"隐私\"->\"" + name + "\"中开启\"定位\"访问" + name + "的权限";
    std::shared_ptr<kit::AlertView> alert;
    if (systemVersionNumber() >= 8.0f) {
        alert = kit::AlertView::create(title, message, std::move(delegate), std::string("好"), {"设置"});
    } else {
        alert = kit::AlertView::create(title, message, std::move(delegate), std::string("知道了"));
    }
    alert->setTag(type);
    alert->show();
}

std::string QVCommonFunction::settingsNoteDetail() {
    // Falls back to the default location when the shared settings report no file path.
    std::string path = kit::Settings::shared().filePath();
    if (path.empty()) path = kit::Settings::defaultLocation();
    return path + "\n" + kLocationServicesKey + "\n" + kLocationAuthorizationKey;
}

void QVCommonFunction::goSetting() {
    // Below version 8 nothing is opened and no note is shown.
    if (systemVersionNumber() < 8.0f) return;
    kit::Application& app = kit::Application::shared();
    const std::string url = kit::Application::openSettingsURLString;
    if (!app.canOpenURL(url)) return;
    // Asked before openURL, so the answer does not depend on what opening the URL does.
    const bool onHost = kit::Application::opensOnHost(url);
    app.openURL(url);
    // The desktop has no Settings page: the phone's switches are keys of
    // the settings file. Say which, unless the file has just been opened.
    if (!onHost) MessageHUD::showNote(kSettingsNoteText, settingsNoteDetail(), nullptr);
}

// Any status other than Restricted or Denied counts as allowed.
bool QVCommonFunction::isAuthorizeCamra() {
    auto status = kit::Device::current().cameraAuthorization();
    return status != kit::AuthorizationStatus::Restricted && status != kit::AuthorizationStatus::Denied;
}

// Same rule as the camera check, applied to the photo status.
bool QVCommonFunction::isAuthorizePhoto() {
    auto status = kit::Device::current().photoAuthorization();
    return status != kit::AuthorizationStatus::Restricted && status != kit::AuthorizationStatus::Denied;
}

bool QVCommonFunction::isAuthorizeLocation() { return kit::Device::current().locationServicesEnabled(); }

std::shared_ptr<kit::Image> QVCommonFunction::imageByScalingAndCroppingForSizeWithImage(
    const std::shared_ptr<kit::Image>& image, double maxWidth) {
    if (!image || !image->pixels()) {
        kit::Log::line("could not scale image");
        return nullptr;
    }
    kit::Size size = image->size();
    // An image without area has no side to scale by (0/0 would be the width).
    if (!(size.width > 0 && size.height > 0)) {
        kit::Log::line("could not scale image");
        return nullptr;
    }
    // Example: 4000 x 3000 with maxWidth 0 becomes 1280 x 960, and 3000 x 4000 becomes 960 x 1280;
    // a square image takes the else branch and gives 1280 on both sides.
    double length = maxWidth <= 0 ? 1280 : maxWidth;
    float width, height;
    if (size.width > size.height) {
        width = std::floor(static_cast<float>(length));
        height = std::floor(static_cast<float>(length * size.height / size.width));
    } else {
        width = std::floor(static_cast<float>(length * size.width / size.height));
        height = std::floor(static_cast<float>(length));
    }
    // At least a pixel, and no more than a cairo surface holds (a width that
    // is no number, or infinite, fails here too).
    constexpr float kMaxSide = 32767;
    if (!(width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide)) {
        kit::Log::line("could not scale image");
        return nullptr;
    }
    kit::SurfacePtr surface = newSurface(static_cast<int>(width), static_cast<int>(height));
    cairo_t* cr = cairo_create(surface.get());
    // ScaleToFill stretches the image over the whole surface; since the sides keep its ratio up to
    // rounding down, nothing is cut off.
    kit::Painter::image(cr, *image, kit::Rect{0, 0, width, height}, kit::ImageFit::ScaleToFill);
    cairo_destroy(cr);
    auto result = imageOf(surface.get());
    if (!result) kit::Log::line("could not scale image");
    return result;
}

std::shared_ptr<kit::Image> QVCommonFunction::scaleAndRotateImage(const std::shared_ptr<kit::Image>& image,
                                                                  int resolution,
                                                                  ImageOrientation orientation) {
    // Sides are in pixels here, unlike the point size used by
    // imageByScalingAndCroppingForSizeWithImage.
    if (!image || !image->pixels()) return nullptr;
    const double W = image->pixelWidth();
    const double H = image->pixelHeight();
    const double R = resolution;
    double bw = W, bh = H;
    // Only shrinks: an image within resolution on both sides keeps its size, and then s is 1.
    // Example: 4000 x 3000 at 1024 gives ratio 1.333, so 1024 x 768.
    if (W > R || H > R) {
        double ratio = W / H;
        if (ratio > 1) {
            bw = R;
            bh = R / ratio;
        } else {
            bw = R * ratio;
            bh = R;
        }
    }
    // EXIF's number for the orientation: the picture is scaled as it is
    // stored, then turned and flipped upright.
    int exif = 1;
    switch (orientation) {
        case ImageOrientation::Up: exif = 1; break;
        case ImageOrientation::UpMirrored: exif = 2; break;
        case ImageOrientation::Down: exif = 3; break;
        case ImageOrientation::DownMirrored: exif = 4; break;
        case ImageOrientation::LeftMirrored: exif = 5; break;
        case ImageOrientation::Right: exif = 6; break;
        case ImageOrientation::RightMirrored: exif = 7; break;
        case ImageOrientation::Left: exif = 8; break;
        // Values outside the eight named orientations are logged and give nullptr.
        default:
            kit::Log::line("Invalid image orientation");
            return nullptr;
    }
    int outW = static_cast<int>(std::floor(bw));
    int outH = static_cast<int>(std::floor(bh));
    // A very thin image can round a side down to 0, and that gives nullptr as well.
    if (outW < 1 || outH < 1) return nullptr;
    kit::SurfacePtr surface = newSurface(outW, outH);
    cairo_t* cr = cairo_create(surface.get());
    const double s = bw / W;
    // Drawing at the full pixel size under this scale lands the picture exactly on bw by bh.
    cairo_scale(cr, s, s);
    kit::Painter::image(cr, *image, kit::Rect{0, 0, W, H}, kit::ImageFit::ScaleToFill);
    cairo_destroy(cr);
    auto scaled = imageOf(surface.get());
    if (!scaled || exif == 1) return scaled;
    // The scaled pixels and the EXIF number go to PhotoDecoder::orient; orientation 1 skipped this
    // step above.
    return kit::Image::fromPixels(kit::PhotoDecoder::orient(*scaled->pixels(), exif));
}

bool QVCommonFunction::isTwoDateSameDay(const std::optional<std::string>& date1,
                                        const std::optional<std::string>& date2) {
    // Both texts pass through the same parse and device-zone fields, so two differently formatted
    // texts of one local day compare equal.
    auto a = getYMDDate(date1);
    auto b = getYMDDate(date2);
    return a && b && *a == *b;
}

void QVCommonFunction::saveImageToContactsWithCustomerDAOModel(const std::shared_ptr<QVCustomerDAOModel>& record) {
    if (!record) return;
    std::vector<std::string> texts;
    // Company comes first and post second, each only when the record has it, so the caption has
    // zero to two lines.
    if (record->Company()) texts.push_back(*record->Company());
    if (record->Post()) texts.push_back(*record->Post());

    const std::int64_t recordID = record->AbRecordID();
    // Ids outside 0 to INT32_MAX are refused before the cast to the address book's record id.
    if (recordID < 0 || recordID > INT32_MAX) return;
    auto book = kit::AddressBook::open();
    auto person = book->personWithRecordID(static_cast<kit::AddressBook::RecordID>(recordID));
    // A person who already has a picture keeps it.
    if (!person || person->hasImageData()) return;

    auto background = kit::Image::named("contactBackgroundImage");
    if (!background) return;
    auto picture = addTextWithImage(background, texts);
    auto pixels = picture ? picture->pixels() : nullptr;
    std::optional<kit::Data> jpeg = pixels ? kit::JpegEncoder::encode(*pixels, 0.3) : std::nullopt;
    const std::size_t length = jpeg ? jpeg->size() : 0;
    kit::Log::line("qel-->saveImageToContactsWithCustomerDAOModel-->data lenght " + std::to_string(length));
    // Nothing is changed in the book unless encoding gave some bytes.
    if (!jpeg || jpeg->empty()) return;
    std::string error;
    // The old image is removed and saved on its own before the new one is set; the second save
    // runs even when the first fails, and each failure is only logged.
    person->removeImageData();
    if (!book->save(&error)) kit::Log::line("qel-->saveImageToContactsWithCustomerDAOModel-->" + error);
    person->setImageData(*jpeg, "image/jpeg");
    if (!book->save(&error)) kit::Log::line("qel-->saveImageToContactsWithCustomerDAOModel-->" + error);
}

// Sizes carry over: once a text longer than 10 UTF-16 units appears, it and every later text get
// 60/100. For example, a short text, a long one and a short one give 80/120, 60/100, 60/100.
std::vector<QVCommonFunction::CaptionLine> QVCommonFunction::captionLines(const std::vector<std::string>& texts) {
    std::vector<CaptionLine> lines;
    double fontSize = 80;
    double lineHeight = 120;
    for (const std::string& text : texts) {
        if (kit::text::utf16Length(text) > 10) {
            fontSize = 60;
            lineHeight = 100;
        }
        lines.push_back({fontSize, lineHeight});
    }
    return lines;
}

std::shared_ptr<kit::Image> QVCommonFunction::addTextWithImage(const std::shared_ptr<kit::Image>& image,
                                                               const std::vector<std::string>& texts) {
    // The canvas takes the image's point size, truncated to whole units.
    if (!image || !image->pixels()) return nullptr;
    const kit::Size size = image->size();
    const int w = static_cast<int>(size.width);
    const int h = static_cast<int>(size.height);
    if (w < 1 || h < 1) return nullptr;
    kit::SurfacePtr surface = newSurface(w, h);
    cairo_t* cr = cairo_create(surface.get());
    kit::Painter::image(cr, *image, kit::Rect{0, 0, double(w), double(h)}, kit::ImageFit::ScaleToFill);
    if (!texts.empty()) {
        // The block's top assumes 120 per line even when lines are shorter, e.g. h = 1000 with two
        // texts gives (1000 - 240) / 5 * 3 = 456.
        const double firstTop = (h - static_cast<double>(texts.size()) * 120) / 5 * 3;
        const auto lines = captionLines(texts);
        for (std::size_t i = 0; i < texts.size(); ++i) {
            kit::Font font = kit::Font::systemFont(lines[i].fontSize);
            // Each line is at most w - 240 wide, which keeps a 120-unit margin on either side, and
            // never negative.
            double width = std::min(widthForString(texts[i], lines[i].lineHeight, font), double(w) - 240);
            if (width < 0) width = 0;
            // Example: w = 800 and width 300 give x = (800 - 300 - 240) / 2 + 120 = 250, which
            // centres the line horizontally.
            kit::Rect rect{(w - width - 240) * 0.5 + 120, firstTop + double(i) * lines[i].lineHeight, width,
                           lines[i].lineHeight};
            kit::TextLayoutOptions options;
            options.font = font;
            options.maxWidth = width;
            options.maxLines = 1;
            options.alignment = kit::TextAlignment::Center;
            options.truncation = kit::TextTruncation::Tail;
            // One line each, cut with an ellipsis at its end when it is wider than its rect.
            kit::Painter::text(cr, texts[i], options, kit::Color::white(1), rect, kit::VerticalTextPlacement::Top);
        }
    }
    cairo_destroy(cr);
    return imageOf(surface.get());
}

double QVCommonFunction::widthForString(const std::string& text, double height, const kit::Font& font) {
    (void)height;  // one line of unlimited width: the height never cuts the width
    return kit::TextMeasure::measure(text, font, 0).width;
}

// True only when every character is a decimal digit: "12a3" stops with begin 2 and end 3, so
// false.
bool QVCommonFunction::isNumText(const std::string& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    while (begin < end && digit(text[begin])) ++begin;
    while (end > begin && digit(text[end - 1])) --end;
    return begin == end;
}

kit::AttributedString QVCommonFunction::setAttributedWithText(const std::string& text, const std::string& part,
                                                              kit::Color color) {
    kit::AttributedString result(text);
    kit::TextRange range = result.find(part);
    // Only the first occurrence is coloured, and an empty part adds no colour.
    if (!part.empty() && range.found()) result.addForegroundColor(color, range);
    return result;
}

kit::AttributedString QVCommonFunction::setLineSpacingWithText(const std::string& text, double lineSpacing) {
    kit::AttributedString result(text);
    // The style covers the whole text, from 0 to its full length.
    result.addParagraphStyle(kit::ParagraphStyle{lineSpacing}, kit::TextRange{0, result.length()});
    return result;
}

std::string QVCommonFunction::getCachePath() {
    std::string path = kit::AppHome::shared().caches();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::optional<kit::Dictionary> QVCommonFunction::getDictionaryFromFile(const std::string& path) {
    std::error_code ec;
    // A missing path, a file that cannot be read, or a root that is not a dictionary all give
    // nullopt; a found dictionary is returned as a copy.
    if (path.empty() || !fs::exists(path, ec)) return std::nullopt;
    auto value = kit::PropertyList::readFile(path);
    if (!value) return std::nullopt;
    if (const kit::Dictionary* dict = value->asDictionary()) return *dict;
    return std::nullopt;
}

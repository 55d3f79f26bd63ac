#pragma once
// Small services the screens share (class operations only): the location,
// camera and photo permission checks, the permission alert and the jump to
// the application's page in the Settings app, the Caches folder and reading
// a dictionary property list, date texts and their formats, checks of
// telephone numbers, web and e-mail addresses, file renaming inside
// Documents, text measuring, attributed texts and image scaling, rotation and
// captioning.
//
// Dates are the run loop clock's (RunLoop::main().date()); calendar fields
// are taken, and date texts read, in the device's time zone
// (DeviceTimeZone::current(), setting "device.timeZone"), as the date
// helpers do, unless said otherwise.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/AttributedString.h"
#include "kit/ui/Font.h"
#include "kit/ui/Geometry.h"
#include "kit/ui/Image.h"

class QVCustomerDAOModel;

class QVCommonFunction {
public:
    QVCommonFunction() = delete;

    // Type codes of the permission alert.
    enum AuthorizeType : int {
        kAuthorizeCamera = 1000000,
        kAuthorizePhoto = 1000001,
        kAuthorizeLocation = 1000002,
        kAuthorizeContacts = 1000003,
        kAuthorizeMicrophone = 1000004,
    };

    // The platform's image orientations (our images carry none of their own,
    // so callers say which one applies).
    enum class ImageOrientation {
        Up = 0,
        Down = 1,
        Left = 2,
        Right = 3,
        UpMirrored = 4,
        DownMirrored = 5,
        LeftMirrored = 6,
        RightMirrored = 7,
    };

    // Checks of whole texts (the URL and e-mail checks take texts of any
    // length: they read them once, without recursion).
    static bool isMobileNumber(const std::string& text);
    static bool isValidUrl(const std::string& text);
    static bool isValidEmail(const std::string& text);

    // "2015年6月1日 09:05" of a date text; nil for nil or a text that does not
    // parse with getDateFormatter's format.
    static std::optional<std::string> getYMDHMDate(const std::optional<std::string>& text);
    // Today as "%ld-%ld-%ld" (year, month, day, no leading zeros); the
    // argument is not read.
    static std::string getDateStr(const kit::Value& ignored = kit::Value());
    // Now as "yyyy-MM-dd hh:mm:ss:SSS" (12-hour clock).
    static std::string getDateMillisecond();
    // Whole seconds since 1970.
    static std::string getTimeIntervalSince1970();
    static kit::Date getCurremtDate();
    // "yyyy-MM-dd HH:mm:ss"; nil when the text does not have that form.
    static std::optional<kit::Date> stringToDate(const std::string& text);
    // By the UTC day of the date against now: today 1, yesterday 0,
    // tomorrow 2, any other day 3.
    static int compareDate(const kit::Date& date);
    static bool isSameDay(const kit::Date& date1, const kit::Date& date2);

    // An alert with the title, the message and the single button "确定"; the
    // tap has no further effect (the delegate is not used).
    static void showAlertWithMessage(const std::optional<std::string>& message,
                                     const std::optional<std::string>& title,
                                     std::weak_ptr<kit::AlertViewDelegate> delegate);
    static std::string getUUID();

    // Renames a file of the Documents folder; both must be plain file names
    // (no separators, "." or ".."), anything else is refused. An existing
    // file of the new name is replaced. Logs "重命名失败：..." on failure.
    static bool renameFileName(const std::string& oldName, const std::string& newName);

    // The height a text view of that width needs for the text (its insets
    // of 8 points above and below and 5 at either side included).
    static double heightForString(const std::string& text, const kit::Font& font, double width);

    // "yyyy-MM-dd HH:mm:ss:SSS" (20 UTF-16 units or more),
    // "yyyy-MM-dd HH:mm:ss" (11 to 19), "yyyy-MM-dd" (10 or less).
    static std::string getDateFormatter(const std::string& text);
    // "HH:mm" (each two digits) of a date text; nil as for getYMDHMDate.
    static std::optional<std::string> getHMDateStr(const std::optional<std::string>& text);
    // "yyyy-MM-dd" of a date text; nil when there is none.
    static std::optional<std::string> getYMDDate(const std::optional<std::string>& text);

    // Shows the permission alert for a type code (tag = the code).
    static void AuthorizeAlert(int type, std::weak_ptr<kit::AlertViewDelegate> delegate);
    // Opens the application's page in the Settings app (system 8 or later).
    // On the desktop that page is the settings file: with
    // "device.openURLsOnHost" on and the file there, the desktop opens it;
    // otherwise a note (MessageHUD::showNote) names the file and the keys
    // that stand for the phone's location switches.
    static void goSetting();
    static constexpr const char* kSettingsNoteText = "请在设置文件中开启定位";
    static constexpr const char* kLocationServicesKey = "device.locationServicesEnabled";
    static constexpr const char* kLocationAuthorizationKey = "device.locationAuthorization";
    // The note's detail: the settings file's path and the two keys, a line
    // each.
    static std::string settingsNoteDetail();
    static bool isAuthorizeCamra();
    static bool isAuthorizePhoto();
    // Whether location services are on for the whole device.
    static bool isAuthorizeLocation();

    // Scaled so that its longer side is maxWidth (<= 0: 1280); nullptr when
    // the image has no pixels or no area, or it would scale to less than a
    // pixel or to more than a surface holds (32767 on a side).
    static std::shared_ptr<kit::Image> imageByScalingAndCroppingForSizeWithImage(
        const std::shared_ptr<kit::Image>& image, double maxWidth);
    // Upright and at most resolution pixels on its longer side.
    static std::shared_ptr<kit::Image> scaleAndRotateImage(
        const std::shared_ptr<kit::Image>& image, int resolution,
        ImageOrientation orientation = ImageOrientation::Up);

    // Both date texts give the same getYMDDate text (false when either has none).
    static bool isTwoDateSameDay(const std::optional<std::string>& date1,
                                 const std::optional<std::string>& date2);

    // Gives the record's person in the device's address book
    // (kit::AddressBook, found by AbRecordID) a picture, when the person has
    // none: the image "contactBackgroundImage" with the record's company and
    // post written on it, as JPEG of quality 0.3. Logs the data's length.
    // Without the person or the image nothing is written.
    static void saveImageToContactsWithCustomerDAOModel(const std::shared_ptr<QVCustomerDAOModel>& record);

    // The image with the texts drawn on it in white, centred.
    static std::shared_ptr<kit::Image> addTextWithImage(const std::shared_ptr<kit::Image>& image,
                                                        const std::vector<std::string>& texts);
    // The font size and line height the caption of text number index uses.
    struct CaptionLine {
        double fontSize;
        double lineHeight;
    };
    static std::vector<CaptionLine> captionLines(const std::vector<std::string>& texts);

    static double widthForString(const std::string& text, double height, const kit::Font& font);
    // Nothing left after trimming decimal digits from both ends ("" is true).
    static bool isNumText(const std::string& text);
    // The text with the colour over the first occurrence of part (unchanged
    // when part does not occur).
    static kit::AttributedString setAttributedWithText(const std::string& text, const std::string& part,
                                                       kit::Color color);
    // The text with a paragraph style of that line spacing over all of it.
    static kit::AttributedString setLineSpacingWithText(const std::string& text, double lineSpacing);

    // The application's Caches folder (kit::AppHome::caches(), under
    // ~/.cache/placetag), without a closing separator.
    static std::string getCachePath();
    // The dictionary property list at path; nil when nothing exists there or
    // it is not a readable dictionary.
    static std::optional<kit::Dictionary> getDictionaryFromFile(const std::string& path);

    // The system version as a single-precision number (8 or later: the
    // Settings page exists).
    static float systemVersionNumber();
    // The permission alert's name for a code ("" outside the table).
    static std::string authorizeName(int type);
};

#pragma once
// The place record: the address parts and coordinates of one place as texts,
// a few flags and its index in the list it came from. Every location screen,
// the position services and the result blocks pass it around as a shared
// object, so a change (such as `selected`) is seen by every holder.
//
// Coordinates travel as decimal texts; each writer and reader decides the
// form. Made with std::make_shared: every text starts nil, every flag false,
// nIndex 0, until the maker fills them.
//
// Edited in a form, a field's tag picks the address part it stands for
// (101 country, 102 state, 103 city, 104 street, 105 street2, 106 ZIP), and
// the value becomes the JSON text of the six parts.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/location/GeoLocation.h"
#include "shell/QVCustomerSettingItem.h"

class QVCustomerSettingAreaItem : public QVCustomerSettingItem {
public:
    enum Tag { CountryTag = 101, StateTag, CityTag, StreetTag, Street2Tag, ZIPTag };

    QVCustomerSettingAreaItem() = default;

    // Start of editing: the field gets the default keyboard.
    void textFieldDidBeginEditing(kit::TextField& field) override;

    // End of editing of an address field: the text, trimmed of white space
    // and line breaks, goes into the part the tag names (another tag stores
    // nothing); every part still nil or empty becomes ""; the value becomes
    // the pretty JSON object of the six parts under "Country", "State",
    // "City", "Street", "Street2" and "ZIP". The delegate is not told.
    void endEditing(const std::string& text, int tag,
                    const std::shared_ptr<kit::TextField>& textField = nullptr) override;

    // The degrees of a coordinate text as every reader of the record takes
    // them: the leading decimal number after white space ("+31.24" and
    // " 31.24 " included), at single precision; nil when the text holds
    // none (nil, "", "abc").
    static std::optional<float> degreesOf(const std::optional<std::string>& text);

    std::optional<std::string> country;
    std::optional<std::string> state;
    // The AMap position service stores the city and the district joined here.
    std::optional<std::string> city;
    std::optional<std::string> street;
    std::optional<std::string> street2;
    std::optional<std::string> ZIP;
    // Degrees as decimal text.
    std::optional<std::string> longitude;
    std::optional<std::string> latitude;
    // The list row's subtitle and title.
    std::optional<std::string> poiAddress;
    std::optional<std::string> poiName;
    // Distance from the searched position as whole-number text.
    std::optional<std::string> distance;
    // Free detail text; the home screen shows it first when not empty.
    std::optional<std::string> detail;
    bool selected = false;
    bool isRoadAddress = false;
    bool isDefaultAddress = false;
    // The coordinates are in the GCJ-02 map datum (set by the makers that
    // produce such coordinates); photos are written in WGS-84, so the save
    // converts these back first.
    bool isGCJ02 = false;
    // The device's own WGS-84 fix, when the place was made from it (the
    // home screen's address answer). The save writes this fix as it is: near
    // an edge of China's box a GCJ-02 point cannot tell which side of the
    // edge it came from, so converting the texts back could land hundreds of
    // metres off.
    std::optional<kit::LocationCoordinate2D> deviceFix;
    // Position in the result list it came from, from 0.
    std::int64_t nIndex = 0;
};

// The result block of the place pickers and the hot-places list.
using UpdateLocationBlock = std::function<void(std::shared_ptr<QVCustomerSettingAreaItem>)>;

/*
 * Handles editing of the place record's address fields and parses its coordinate texts. endEditing
 * stores one trimmed part and rebuilds the JSON value from all six parts. degreesOf checks that a
 * text starts like a number before handing it to the float parser.
 */
#include "shell/QVCustomerSettingAreaItem.h"

#include <cctype>

#include "kit/foundation/Format.h"
#include "shell/JSONDataString.h"
#include "shell/StringExtension.h"

void QVCustomerSettingAreaItem::textFieldDidBeginEditing(kit::TextField& field) {
    field.setKeyboardType(kit::KeyboardType::Default);
}

void QVCustomerSettingAreaItem::endEditing(const std::string& text, int tag,
                                           const std::shared_ptr<kit::TextField>& /*textField*/) {
    const std::string part = StringExtension::trimmingWhiteSpaceAndNewlines(text);
    switch (tag) {
        case CountryTag: country = part; break;
        case StateTag: state = part; break;
        case CityTag: city = part; break;
        case StreetTag: street = part; break;
        case Street2Tag: street2 = part; break;
        case ZIPTag: ZIP = part; break;
        default: break;
    }
    // Nil parts become "" here so that the six dereferences below always find a value; a part that
    // is already set, even to "", is left as it is.
    for (std::optional<std::string>* p : {&country, &state, &city, &street, &street2, &ZIP}) {
        if (!*p) *p = std::string();
    }
    const kit::Dictionary address{
        {"Country", *country}, {"State", *state},     {"City", *city},
        {"Street", *street},   {"Street2", *street2}, {"ZIP", *ZIP},
    };
    value = JSONDataString(address);
}

std::optional<float> QVCustomerSettingAreaItem::degreesOf(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    std::size_t i = text->find_first_not_of(" \t\n\r");
    if (i == std::string::npos) return std::nullopt;
    // One optional sign, then one optional dot, must be followed by a digit: "-.5" passes, while
    // "+-1", "." and "abc" give nil.
    if ((*text)[i] == '+' || (*text)[i] == '-') ++i;
    if (i < text->size() && (*text)[i] == '.') ++i;
    if (i >= text->size() || !std::isdigit(static_cast<unsigned char>((*text)[i]))) return std::nullopt;
    return kit::fmt::parseFloat(*text);
}

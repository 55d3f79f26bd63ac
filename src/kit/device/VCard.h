#pragma once
// One person of the address book as a vCard (RFC 6350, version 4.0; 3.0
// files, RFC 2426, are read and written in their own form).
//
// Reading: lines end in CRLF or LF; a line that begins with a blank or a
// tab continues the one before (unfolding). Each content line is
// [group "."] name *(";" parameter) ":" value, where a parameter value in
// double quotes may hold ":" and ";". The card must begin with
// BEGIN:VCARD and end with END:VCARD (names are case-insensitive); text
// after END:VCARD, or a second card, makes the file unreadable.
//
// Writing: every property the card was read with is written back as it
// was (group, name, parameters and value unchanged), lines end in CRLF and
// are folded so that no line is longer than 75 octets, never inside a
// UTF-8 character.
//
// Text values (FN, ORG, TITLE, NOTE...) are escaped as the RFC says:
// "\\" for a backslash, "\," "\;" for the separators and "\n" for a line
// break; text() undoes it and setText() does it.
//
// The photo: PHOTO as a data: URI with base64 (4.0) or with the parameter
// ENCODING=b or ENCODING=BASE64 (3.0). setImageData writes the form of the
// card's version.

#include <optional>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"

namespace kit {

class VCard {
public:
    struct Property {
        std::string group;       // "" when none
        std::string name;        // as written ("FN", "item1.TEL" has group "item1")
        std::string parameters;  // the raw text after the name, without the first ";"
        std::string value;       // the raw (still escaped) value
    };

    // A new card of version 4.0 with the formatted name.
    explicit VCard(const std::string& formattedName);
    // nullopt when the text is not one vCard; error (may be null) says why.
    static std::optional<VCard> parse(const std::string& text, std::string* error = nullptr);
    std::string serialize() const;

    // "4.0", "3.0", ... ("" when the card names none).
    std::string version() const;
    const std::vector<Property>& properties() const { return properties_; }

    // The unescaped value of the first property of that name (any group).
    std::optional<std::string> text(const std::string& name) const;
    // Replaces the first property of that name (keeping its group and
    // parameters) or adds one before END:VCARD.
    void setText(const std::string& name, const std::string& value);

    // The embedded photo's bytes; nullopt without an embedded photo.
    std::optional<Data> imageData() const;
    // Whether the card has a photo with something in it (embedded data of at
    // least one byte, or a link).
    bool hasImageData() const;
    // Removes every PHOTO.
    void removeImageData();
    // Replaces the photo with the data (mediaType such as "image/jpeg").
    void setImageData(const Data& data, const std::string& mediaType = "image/jpeg");

    static std::string escapeText(const std::string& text);
    static std::string unescapeText(const std::string& value);
    // The content line folded to lines of at most 75 octets, CRLF-separated
    // (no CRLF after the last).
    static std::string fold(const std::string& line);

private:
    VCard() = default;
    std::vector<Property>::iterator endLine();

    // BEGIN and END included, in order.
    std::vector<Property> properties_;
};

}  // namespace kit

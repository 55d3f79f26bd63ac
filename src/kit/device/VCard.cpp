/*
 * Reads one vCard into an ordered list of raw properties, writes it back, and edits its text and
 * photo properties. parse unfolds the physical lines, splits each content line at its first
 * unquoted colon into group, name, parameters and value, and then checks for exactly one
 * BEGIN:VCARD ... END:VCARD frame. serialize rebuilds each line from those four parts and folds
 * it. Values are stored escaped: text() and setText() unescape and escape them only at that
 * boundary. Every edit inserts before the last property, which parse and the constructor both
 * leave as END.
 */
#include "kit/device/VCard.h"

#include <algorithm>
#include <cctype>

#include "kit/foundation/Base64.h"

namespace kit {

namespace {

// The cast to unsigned char keeps bytes above 127 from reaching toupper as negative values; the
// lengths must match first, so "fn" equals "FN" but not "FNX".
bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) ==
                      std::toupper(static_cast<unsigned char>(y));
           });
}

bool startsWithIgnoringCase(const std::string& text, const std::string& prefix) {
    return text.size() >= prefix.size() && equalsIgnoringCase(text.substr(0, prefix.size()), prefix);
}

// Position of the first c outside double quotes, from start; npos when none.
std::size_t findUnquoted(const std::string& text, char c, std::size_t start = 0) {
    // quoted flips at every double quote counted from start, so in N;X="a:b":v the colon inside
    // the quotes is passed over and the one before v is returned.
    bool quoted = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (text[i] == c && !quoted) return i;
    }
    return std::string::npos;
}

// Group and property names must be non-empty and use only letters, digits and '-': "item1" passes,
// while "" and "X_Y" fail.
bool isName(const std::string& name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '-';
    });
}

// The parameters split at ";" outside quotes.
std::vector<std::string> splitParameters(const std::string& parameters) {
    std::vector<std::string> out;
    // Empty parameters give no entries rather than one empty entry; a trailing ";" does give one,
    // as "A;B;" yields {"A","B",""}.
    if (parameters.empty()) return out;
    std::size_t start = 0;
    while (true) {
        std::size_t at = findUnquoted(parameters, ';', start);
        out.push_back(parameters.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return out;
}

// ENCODING=b (3.0), ENCODING=BASE64 or a bare BASE64 (2.1).
bool isBase64Encoded(const std::string& parameters) {
    for (const std::string& p : splitParameters(parameters)) {
        // A whole parameter of BASE64, in any case, is the bare 2.1 form; a parameter such as
        // TYPE=BASE64 does not count, because the part before '=' must be ENCODING.
        if (equalsIgnoringCase(p, "BASE64")) return true;
        const std::size_t eq = p.find('=');
        if (eq == std::string::npos || !equalsIgnoringCase(p.substr(0, eq), "ENCODING")) continue;
        const std::string v = p.substr(eq + 1);
        if (equalsIgnoringCase(v, "b") || equalsIgnoringCase(v, "BASE64")) return true;
    }
    return false;
}

bool isPhoto(const VCard::Property& p) { return equalsIgnoringCase(p.name, "PHOTO"); }

std::optional<Data> embeddedData(const VCard::Property& p) {
    // The metadata between "data:" (5 characters) and the first comma must end in ";base64":
    // "data:image/jpeg;base64,AAAA" decodes "AAAA". A data: URI without it gives nullopt, even
    // when an ENCODING parameter is present.
    if (startsWithIgnoringCase(p.value, "data:")) {
        const std::size_t comma = p.value.find(',');
        if (comma == std::string::npos) return std::nullopt;
        const std::string meta = p.value.substr(5, comma - 5);
        const std::string suffix = ";base64";
        if (meta.size() < suffix.size() ||
            !equalsIgnoringCase(meta.substr(meta.size() - suffix.size()), suffix))
            return std::nullopt;
        return Base64::decode(p.value.substr(comma + 1));
    }
    // Any other value is decoded only when the parameters mark it as base64; a link gives nullopt.
    if (isBase64Encoded(p.parameters)) return Base64::decode(p.value);
    return std::nullopt;
}

}  // namespace

// The name is escaped, so commas and semicolons in it survive a later text("FN"); END is placed
// last, as endLine requires.
VCard::VCard(const std::string& formattedName) {
    properties_ = {
        {"", "BEGIN", "", "VCARD"},
        {"", "VERSION", "", "4.0"},
        {"", "FN", "", escapeText(formattedName)},
        {"", "END", "", "VCARD"},
    };
}

std::optional<VCard> VCard::parse(const std::string& text, std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<VCard> {
        if (error) *error = why;
        return std::nullopt;
    };
    // Physical lines, then unfolded content lines.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // The text is split at LF and one trailing CR is dropped, so CRLF and LF files read alike.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Unfolding drops exactly one leading blank or tab and appends the rest to the previous
        // logical line: "NOTE:ab" then " cd" gives "NOTE:abcd".
        if (!line.empty() && (line[0] == ' ' || line[0] == '\t')) {
            if (lines.empty()) return fail("a continuation line before any content line");
            lines.back() += line.substr(1);
        } else {
            lines.push_back(std::move(line));
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    while (!lines.empty() && lines.back().empty()) lines.pop_back();

    VCard card;
    for (const std::string& line : lines) {
        if (line.empty()) return fail("an empty line inside the card");
        // The first unquoted colon ends the head, so colons later in the value (as in a URL) stay
        // in the value.
        const std::size_t colon = findUnquoted(line, ':');
        if (colon == std::string::npos) return fail("a line without \":\"");
        const std::string head = line.substr(0, colon);
        const std::size_t semicolon = findUnquoted(head, ';');
        const std::string groupAndName = head.substr(0, semicolon);
        Property p;
        if (semicolon != std::string::npos) p.parameters = head.substr(semicolon + 1);
        // Only the first dot splits off the group: "item1.TEL" gives group item1 and name TEL,
        // while "a.b.c" leaves the name "b.c", which isName rejects.
        const std::size_t dot = groupAndName.find('.');
        if (dot != std::string::npos) {
            p.group = groupAndName.substr(0, dot);
            if (!isName(p.group)) return fail("a property group that is not a name");
        }
        p.name = dot == std::string::npos ? groupAndName : groupAndName.substr(dot + 1);
        if (!isName(p.name)) return fail("a property name that is not a name");
        // The value is kept raw and still escaped, so serialize writes it back byte for byte.
        p.value = line.substr(colon + 1);
        card.properties_.push_back(std::move(p));
    }
    const auto& props = card.properties_;
    auto isMarker = [](const Property& p, const char* name) {
        return equalsIgnoringCase(p.name, name) && equalsIgnoringCase(p.value, "VCARD");
    };
    // At least BEGIN and END are required, matched case-insensitively in both name and value, so
    // "begin:vcard" is accepted.
    if (props.size() < 2 || !isMarker(props.front(), "BEGIN")) return fail("no BEGIN:VCARD at the start");
    if (!isMarker(props.back(), "END")) return fail("no END:VCARD at the end");
    // A BEGIN or END anywhere between the first and last property rejects nested or concatenated
    // cards; a card followed by other lines already fails the END check above.
    for (std::size_t i = 1; i + 1 < props.size(); ++i) {
        if (equalsIgnoringCase(props[i].name, "BEGIN") || equalsIgnoringCase(props[i].name, "END"))
            return fail("more than one card");
    }
    return card;
}

// The ";" that parse removed from the parameters is restored here. Each line is folded and then
// ends in CRLF, so the output ends in CRLF too.
std::string VCard::serialize() const {
    std::string out;
    for (const Property& p : properties_) {
        std::string line;
        if (!p.group.empty()) line += p.group + ".";
        line += p.name;
        if (!p.parameters.empty()) line += ";" + p.parameters;
        line += ":" + p.value;
        out += fold(line) + "\r\n";
    }
    return out;
}

// The first piece holds up to 75 octets and each continuation 74 plus its blank. A 160-octet ASCII
// line becomes pieces of 75, 74 and 11.
std::string VCard::fold(const std::string& line) {
    constexpr std::size_t kMax = 75;
    std::string out;
    std::size_t at = 0;
    bool first = true;
    while (true) {
        // A continuation line gives one octet to its leading blank.
        const std::size_t room = first ? kMax : kMax - 1;
        if (line.size() - at <= room) {
            // The separator goes before every piece but the first, so no CRLF follows the last
            // one.
            if (!first) out += "\r\n ";
            out += line.substr(at);
            return out;
        }
        std::size_t cut = at + room;
        // Never inside a UTF-8 character: back up over continuation bytes.
        while (cut > at + 1 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        if (!first) out += "\r\n ";
        out += line.substr(at, cut - at);
        at = cut;
        first = false;
    }
}

std::string VCard::version() const { return text("VERSION").value_or(""); }

// Names match case-insensitively and any group is ignored; only the first match is returned.
std::optional<std::string> VCard::text(const std::string& name) const {
    for (const Property& p : properties_)
        if (equalsIgnoringCase(p.name, name)) return unescapeText(p.value);
    return std::nullopt;
}

std::vector<VCard::Property>::iterator VCard::endLine() {
    // parse and the constructor make sure the last property is END.
    return properties_.end() - 1;
}

// Only the value changes, so the group and parameters of an existing property are kept; a new one
// goes before END to keep the card closed.
void VCard::setText(const std::string& name, const std::string& value) {
    for (Property& p : properties_) {
        if (equalsIgnoringCase(p.name, name)) {
            p.value = escapeText(value);
            return;
        }
    }
    properties_.insert(endLine(), Property{"", name, "", escapeText(value)});
}

// PHOTO properties whose embeddedData gives nullopt (links, unmarked values) are passed over, so a
// later embedded photo can still be found.
std::optional<Data> VCard::imageData() const {
    for (const Property& p : properties_)
        if (isPhoto(p)) {
            if (auto data = embeddedData(p)) return data;
        }
    return std::nullopt;
}

// Embedded data that decodes to zero bytes does not count. A data: URI or marked base64 value that
// gives nullopt counts as nothing, not as a link.
bool VCard::hasImageData() const {
    for (const Property& p : properties_) {
        if (!isPhoto(p)) continue;
        if (auto data = embeddedData(p)) {
            if (!data->empty()) return true;
        } else if (!p.value.empty() && !startsWithIgnoringCase(p.value, "data:") &&
                   !isBase64Encoded(p.parameters)) {
            return true;  // a link to a picture
        }
    }
    return false;
}

void VCard::removeImageData() {
    // Matches PHOTO in any case and any group.
    std::erase_if(properties_, isPhoto);
}

void VCard::setImageData(const Data& data, const std::string& mediaType) {
    // Old photos are removed first, so the card ends with exactly one PHOTO.
    removeImageData();
    const std::string v = version();
    Property photo{"", "PHOTO", "", ""};
    // Only 3.0 and 2.1 use parameters; every other version, including none, gets a data URI. For
    // "image/png" on 3.0 the parameters are "ENCODING=b;TYPE=PNG"; a mediaType without '/' is used
    // whole, because npos + 1 is 0.
    if (v == "3.0" || v == "2.1") {
        // TYPE names the subtype in capitals: "JPEG" for image/jpeg.
        std::string type = mediaType.substr(mediaType.find('/') + 1);
        for (char& c : type) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        photo.parameters = std::string(v == "3.0" ? "ENCODING=b" : "ENCODING=BASE64") + ";TYPE=" + type;
        photo.value = Base64::encode(data);
    } else {
        photo.value = "data:" + mediaType + ";base64," + Base64::encode(data);
    }
    properties_.insert(endLine(), std::move(photo));
}

std::string VCard::escapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case ',': out += "\\,"; break;
            case ';': out += "\\;"; break;
            // A CRLF pair becomes a single "\n", as does a lone CR: "a,b\r\nc" becomes "a\,b\nc".
            case '\r':
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
                out += "\\n";
                break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    return out;
}

std::string VCard::unescapeText(const std::string& value) {
    std::string out;
    out.reserve(value.size());
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A lone backslash at the end is copied as it is.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        const char next = value[++i];
        switch (next) {
            case 'n':
            case 'N': out += '\n'; break;
            case '\\':
            case ',':
            case ';': out += next; break;
            default:  // not an escape of the RFC: kept as written
                out += '\\';
                out += next;
        }
    }
    return out;
}

}  // namespace kit

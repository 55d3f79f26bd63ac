#include "shell/QVCustomerSettingItem.h"

#include <string_view>

namespace {

// The separator that phonetic (pinyin) input puts between syllables while a
// word is being composed: SIX-PER-EM SPACE, U+2006.
constexpr std::string_view kSyllableSeparator = "\xE2\x80\x86";

std::string withoutSyllableSeparators(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text.compare(i, kSyllableSeparator.size(), kSyllableSeparator) == 0) {
            i += kSyllableSeparator.size();
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Length of the UTF-8 sequence at text[i] when it encodes a white-space
// character (tab and the space separators; line breaks when asked), else 0.
std::size_t spaceAt(const std::string& text, std::size_t i, bool alsoLineBreaks) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b == ' ' || b == '\t') return 1;
    if (alsoLineBreaks && (b == '\n' || b == '\v' || b == '\f' || b == '\r')) return 1;
    auto decode = [&](std::size_t len) -> char32_t {
        if (i + len > text.size()) return 0;
        char32_t cp = len == 2 ? (b & 0x1f) : (b & 0x0f);
        for (std::size_t k = 1; k < len; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xc0) != 0x80) return 0;
            cp = (cp << 6) | (c & 0x3f);
        }
        return cp;
    };
    if ((b >> 5) == 0x6) {
        const char32_t cp = decode(2);
        if (cp == 0xa0) return 2;
        if (alsoLineBreaks && cp == 0x85) return 2;
    } else if ((b >> 4) == 0xe) {
        const char32_t cp = decode(3);
        if (cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200a) || cp == 0x202f || cp == 0x205f ||
            cp == 0x3000)
            return 3;
        if (alsoLineBreaks && (cp == 0x2028 || cp == 0x2029)) return 3;
    }
    return 0;
}

// Start of the UTF-8 sequence that ends just before position end.
std::size_t sequenceStart(const std::string& text, std::size_t end) {
    std::size_t i = end - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xc0) == 0x80 && end - i < 4) --i;
    return i;
}

}  // namespace

std::shared_ptr<QVCustomerSettingItem> QVCustomerSettingItem::initWithTypeAndValue(
    std::int32_t type, std::optional<std::string> value) {
    auto item = std::make_shared<QVCustomerSettingItem>();
    item->type = type;
    item->value = std::move(value);
    return item;
}

bool QVCustomerSettingItem::isReadOnlyType(std::int32_t type) {
    return type == 9 || type == 12 || type == 13 || type == 14;
}

bool QVCustomerSettingItem::beginEditing(const std::shared_ptr<kit::TextField>& textField) {
    if (isReadOnlyType(type)) return false;
    if (type == 0) {
        currTextField = textField;
        loadTableViewData(value);
        if (auto d = delegate.lock()) d->customerSettingItemTextFieldSholdBeginEditing(textField);
    }
    return true;
}

QVCustomerSettingItem::~QVCustomerSettingItem() {
    if (currTextField) currTextField->removeTarget(this, kit::ControlEvent::EditingChanged);
}

bool QVCustomerSettingItem::textFieldShouldBeginEditing(kit::TextField& field) {
    if (isReadOnlyType(type)) {
        field.setUserInteractionEnabled(false);
        return true;
    }
    if (type == 3) field.setKeyboardType(kit::KeyboardType::NumberPad);
    auto shared = std::static_pointer_cast<kit::TextField>(field.weak_from_this().lock());
    if (type == 0) {
        field.setDelegate(std::weak_ptr<kit::TextFieldDelegate>(weak_from_this()));
        // One registration per field, however often editing starts.
        field.removeTarget(this, kit::ControlEvent::EditingChanged);
        std::weak_ptr<QVCustomerSettingItem> weak = weak_from_this();
        field.addTarget(
            [weak](kit::Control& sender) {
                auto self = weak.lock();
                auto* textField = dynamic_cast<kit::TextField*>(&sender);
                if (self && textField) self->textDidChange(textField->text());
            },
            kit::ControlEvent::EditingChanged, this);
    }
    beginEditing(shared);
    field.setUserInteractionEnabled(true);
    return true;
}

bool QVCustomerSettingItem::textFieldShouldChangeCharacters(kit::TextField& /*field*/,
                                                            kit::TextRange /*range*/,
                                                            const std::string& /*replacement*/) {
    return shouldChangeCharacters();
}

void QVCustomerSettingItem::textFieldDidEndEditing(kit::TextField& field) {
    auto shared = std::static_pointer_cast<kit::TextField>(field.weak_from_this().lock());
    endEditing(field.text(), field.tag(), shared);
}

bool QVCustomerSettingItem::shouldChangeCharacters() {
    isEditing = true;
    return true;
}

void QVCustomerSettingItem::textDidChange(const std::string& text) {
    companyName = withoutSyllableSeparators(text);
    if (type != 0) return;
    if (!companyName->empty()) {
        value = companyName;
        loadTableViewData(trimmed(*companyName, false));
    } else {
        value = std::string();
        if (auto d = delegate.lock()) d->hideCompanyTableView();
    }
}

void QVCustomerSettingItem::endEditing(const std::string& text, int /*tag*/,
                                       const std::shared_ptr<kit::TextField>& textField) {
    value = trimmed(text, false);
    if (type == 0) {
        if (auto d = delegate.lock()) d->customerSettingItemTextFieldDidEndEditing(textField);
    }
}

void QVCustomerSettingItem::loadTableViewData(const std::optional<std::string>& /*text*/) {}

void QVCustomerSettingItem::updateTableViewData(const kit::Array& companyList) {
    if (auto d = delegate.lock()) d->customerSettingItemTextFieldDidChange(currTextField, companyList);
}

std::string QVCustomerSettingItem::trimmed(const std::string& text, bool alsoLineBreaks) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t n = spaceAt(text, begin, alsoLineBreaks);
        if (n == 0) break;
        begin += n;
    }
    std::size_t end = text.size();
    while (end > begin) {
        const std::size_t start = sequenceStart(text, end);
        if (start < begin || spaceAt(text, start, alsoLineBreaks) != end - start) break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

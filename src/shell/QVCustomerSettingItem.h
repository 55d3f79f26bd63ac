#pragma once
// A form item: one labelled value that a form edits in a text field, the item
// acting for the field. The type decides how the field edits:
//   0            company-name field with completion (the delegate is told),
//   3            numeric field (number pad),
//   9, 12-14     fields that cannot be edited,
//   anything else a plain text field.
// A new item has every text nil, every number 0 and every flag false.
//
// The item is the text field's delegate: the text-field hooks forward to the
// editing steps, which are plain methods taking the field's text. A company
// field also gets the item's textDidChange as its editing-changed action
// (registered once per field, removed when the item goes away).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"
#include "kit/ui/TextField.h"

// Receives the events of a company field. Every method is optional: the
// default bodies do nothing, which is what an unanswered message does.
class QVCustomerSettingItemDelegate {
public:
    virtual ~QVCustomerSettingItemDelegate() = default;

    // A company field is about to be edited.
    virtual void customerSettingItemTextFieldSholdBeginEditing(
        const std::shared_ptr<kit::TextField>& textField) {
        (void)textField;
    }
    // A company field has ended editing.
    virtual void customerSettingItemTextFieldDidEndEditing(
        const std::shared_ptr<kit::TextField>& textField) {
        (void)textField;
    }
    // New completion candidates for the current company field.
    virtual void customerSettingItemTextFieldDidChange(
        const std::shared_ptr<kit::TextField>& textField, const kit::Array& companyList) {
        (void)textField;
        (void)companyList;
    }
    // The company field's text has become empty.
    virtual void hideCompanyTableView() {}
};

class QVCustomerSettingItem : public std::enable_shared_from_this<QVCustomerSettingItem>,
                              public kit::TextFieldDelegate {
public:
    QVCustomerSettingItem() = default;
    // Stops currTextField's editing-changed events reaching the item.
    ~QVCustomerSettingItem() override;
    QVCustomerSettingItem(const QVCustomerSettingItem&) = delete;
    QVCustomerSettingItem& operator=(const QVCustomerSettingItem&) = delete;

    // A new item with that type and value.
    static std::shared_ptr<QVCustomerSettingItem> initWithTypeAndValue(
        std::int32_t type, std::optional<std::string> value);

    // Start of editing. Answers whether the field takes user interaction
    // (false for the types that cannot be edited; the field still begins).
    // A company field keeps the text field in currTextField, loads the
    // completion for the current value and tells the delegate.
    bool beginEditing(const std::shared_ptr<kit::TextField>& textField);
    // Every change of characters marks the item edited and is accepted.
    bool shouldChangeCharacters();
    // Text change of a company field: the text without the syllable
    // separators of phonetic input (U+2006) becomes companyName; for a company
    // field it also becomes the value and drives the completion.
    void textDidChange(const std::string& text);
    // End of editing of the field with that text and tag. The item stores the
    // text trimmed of blanks and tabs; a company field tells the delegate.
    virtual void endEditing(const std::string& text, int tag,
                            const std::shared_ptr<kit::TextField>& textField = nullptr);

    // The text-field hooks.
    // Start of editing, by type: a field that cannot be edited loses user
    // interaction; a numeric field gets the number pad; a company field makes
    // the item its delegate and editing-changed target (beginEditing). Every
    // other type turns user interaction on. Always answers true.
    bool textFieldShouldBeginEditing(kit::TextField& field) override;
    // shouldChangeCharacters.
    bool textFieldShouldChangeCharacters(kit::TextField& field, kit::TextRange range,
                                         const std::string& replacement) override;
    // endEditing with the field's text and tag.
    void textFieldDidEndEditing(kit::TextField& field) override;

    // Hook with the current search text of a company field; does nothing here.
    virtual void loadTableViewData(const std::optional<std::string>& text);
    // Hands new completion candidates to the delegate with currTextField.
    void updateTableViewData(const kit::Array& companyList);

    // True for the types whose field cannot be edited (9, 12, 13, 14).
    static bool isReadOnlyType(std::int32_t type);

    std::optional<std::string> placeholder;
    std::optional<std::string> title;
    std::optional<std::string> value;
    std::optional<std::string> url;
    std::int32_t type = 0;
    std::optional<kit::Array> propertyList;
    bool isShowLine = false;
    bool isEditing = false;
    std::int64_t status = 0;
    std::int64_t addressIndex = 0;
    std::weak_ptr<QVCustomerSettingItemDelegate> delegate;
    std::optional<std::string> companyName;
    std::shared_ptr<kit::TextField> currTextField;
};

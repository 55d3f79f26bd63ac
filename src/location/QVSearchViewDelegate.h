#pragma once
// What the search overlay (QVSearchView) tells its owner. Every method is
// optional: the default bodies do nothing, as an unanswered message does.
// All calls come on the main run loop.

#include <memory>
#include <string>
#include <variant>

#include "kit/foundation/Value.h"
#include "kit/ui/IndexPath.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "shell/QVCustomerDAOModel.h"
#include "shell/QVCustomerSettingAreaItem.h"

// The element behind one row of the overlay: nothing (nil), a place record
// (the place search), the typed text (the row added in front when
// isAddDefaultAddress is on) or a customer record (the customer searches).
using QVSearchDataModel = std::variant<std::monostate, std::shared_ptr<QVCustomerSettingAreaItem>,
                                       std::string, std::shared_ptr<QVCustomerDAOModel>>;

class QVSearchViewDelegate {
public:
    virtual ~QVSearchViewDelegate() = default;

    // Never sent.
    virtual void searchViewWithSearchResultDict(const kit::Dictionary& dict) { (void)dict; }
    // The overlay was cancelled (its cancel button or a tap on the dimming
    // view); bar is the bar whose cancel button was used.
    virtual void searchViewCancelButtonClicked(kit::SearchBar& bar) { (void)bar; }
    // The typed text became empty.
    virtual void searchViewDidClearText() {}
    // A row was tapped: its element, always true, the row and the bar's text.
    virtual void searchviewDidClicked(const QVSearchDataModel& dataModel, bool comeFromSearch,
                                      const kit::IndexPath& indexPath, const std::string& searchText) {
        (void)dataModel;
        (void)comeFromSearch;
        (void)indexPath;
        (void)searchText;
    }
    // A row was tapped (after searchviewDidClicked): the table, the row and
    // its element.
    virtual void searchviewDidSelect(kit::TableView& table, const kit::IndexPath& indexPath,
                                     const QVSearchDataModel& dataModel) {
        (void)table;
        (void)indexPath;
        (void)dataModel;
    }
    // Never sent.
    virtual void searchviewDidCategoryClicked(const kit::Array& categories) { (void)categories; }
};

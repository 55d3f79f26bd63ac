/*
 * Checks the customer record models through a table of record kinds, built in a fixed order. Each
 * entry pairs a label with the model's table name, its primary key and a way to get a new record's
 * UUID. The tests walk that table to check table names and UUID shape, then check three more
 * things on their own: the attribute model, which starts with no UUID; the empty fields of a new
 * customer; and the UUID form check.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "shell/QVCustomerActionModel.h"
#include "shell/QVCustomerAddressBookDAOModel.h"
#include "shell/QVCustomerAddressDAOModel.h"
#include "shell/QVCustomerAlternateBirthdayDAOModel.h"
#include "shell/QVCustomerAttributeDAOModel.h"
#include "shell/QVCustomerDAOModel.h"
#include "shell/QVCustomerImportantDAOModel.h"
#include "shell/QVCustomerRelationShipDAOModel.h"
#include "kit/foundation/UUID.h"

namespace {

// One row per record model. The table and key come from the model's static accessors, not from
// text typed into the test.
struct RecordKind {
    const char* name;
    std::string table;
    std::string primaryKey;
    std::function<std::optional<std::string>()> newUUID;  // UUID of a new record
};

// Builds the row for Record. newUUID default-constructs a new Record on each call, so successive
// calls read the UUIDs of distinct objects.
template <class Record>
RecordKind kind(const char* name) {
    return {name, Record::getTableName(), Record::getPrimaryKey(),
            [] { return Record().UUID(); }};
}

// Order matters here: the first test compares this list position by position with its expected
// pairs. Adding or moving a kind means changing both lists together.
std::vector<RecordKind> tableRecords() {
    return {kind<QVCustomerAddressDAOModel>("address"),
            kind<QVCustomerAlternateBirthdayDAOModel>("alternate birthday"),
            kind<QVCustomerImportantDAOModel>("important date"),
            kind<QVCustomerRelationShipDAOModel>("relation"),
            kind<QVCustomerDAOModel>("customer"),
            kind<QVCustomerAddressBookDAOModel>("address-book contact"),
            kind<QVCustomerActionModel>("action")};
}

TEST(CustomerRecordsTest, EachTableRecordNamesItsTableAndKey) {
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"address", "qv_customer_ex_addr"},
        {"alternate birthday", "qv_customer_ex_birthday"},
        {"important date", "qv_customer_ex_important"},
        {"relation", "qv_customer_ex_relation"},
        {"customer", "qv_customer"},
        {"address-book contact", "qv_contact"},
        {"action", "qv_action"}};
    const auto records = tableRecords();
    // This check is fatal, so the indexed loop below never reads past the end of the shorter list.
    ASSERT_EQ(records.size(), expected.size());
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Labels any failure inside the loop with the kind's name.
        SCOPED_TRACE(records[i].name);
        EXPECT_EQ(records[i].name, expected[i].first);
        EXPECT_EQ(records[i].table, expected[i].second);
        // Every model in the table uses the same key column name.
        EXPECT_EQ(records[i].primaryKey, "UUID");
    }
}

TEST(CustomerRecordsTest, NewRecordsGetDistinctWellFormedUUIDs) {
    // One set is shared across all kinds, so a UUID that two different models produce fails as
    // well. Seven kinds times 200 draws gives 1400 values that must all differ.
    std::set<std::string> seen;
    for (const RecordKind& record : tableRecords()) {
        SCOPED_TRACE(record.name);
        for (int i = 0; i < 200; ++i) {
            const auto uuid = record.newUUID();
            ASSERT_TRUE(uuid.has_value());
            ASSERT_TRUE(kit::UUID::isWellFormed(*uuid)) << *uuid;
            // Version 4, RFC 4122 variant.
            EXPECT_EQ((*uuid)[14], '4');
            // In the 8-4-4-4-12 form, index 14 opens the third group and index 19 opens the
            // fourth. Only upper-case 8, 9, A or B pass at index 19.
            EXPECT_NE(std::string("89AB").find((*uuid)[19]), std::string::npos);
            // set::insert returns false in second when the value was already present.
            EXPECT_TRUE(seen.insert(*uuid).second) << "repeated " << *uuid;
        }
    }
}

TEST(CustomerRecordsTest, AttributeRecordHasNoUUIDUntilSet) {
    QVCustomerAttributeDAOModel attribute;
    // Unlike the models in tableRecords, a new attribute record has no UUID, so it could not pass
    // the UUID checks above.
    EXPECT_FALSE(attribute.UUID().has_value());
    attribute.setUUID("A");
    EXPECT_EQ(attribute.UUID(), "A");
}

TEST(CustomerRecordsTest, NewCustomerIsEmptyButForItsUUID) {
    QVCustomerDAOModel customer;
    EXPECT_TRUE(customer.UUID().has_value());
    EXPECT_FALSE(customer.Company().has_value());
    EXPECT_FALSE(customer.Telephone().has_value());
    EXPECT_FALSE(customer.isSaveToSystem());
    // Numeric fields start at zero and flags start false.
    EXPECT_EQ(customer.Gender(), 0);
    EXPECT_EQ(customer.AbRecordID(), 0);
    EXPECT_FALSE(customer.selected());

    // nil and "" stay apart.
    customer.setPost("");
    EXPECT_EQ(customer.Post(), std::optional<std::string>(""));
    // Setting nullopt after the empty text clears the field, rather than leaving the empty text
    // behind.
    customer.setPost(std::nullopt);
    EXPECT_FALSE(customer.Post().has_value());
}

TEST(CustomerRecordsTest, UUIDFormCheck) {
    struct Case {
        const char* text;
        bool wellFormed;
    };
    // Only the upper-case 8-4-4-4-12 form is well formed. The lower-case row uses valid
    // hexadecimal digits and is still refused.
    const Case cases[] = {
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", true},
        {"e621e1f8-c36c-495a-93fc-0c247a3e6e5f", false},  // lower case
        {"E621E1F8C36C-495A-93FC-0C247A3E6E5F-", false},  // hyphens misplaced
        {"E621E1F8-C36C-495A-93FC-0C247A3E6E5", false},   // short
        {"G621E1F8-C36C-495A-93FC-0C247A3E6E5F", false},  // not hexadecimal
    };
    for (const Case& c : cases) EXPECT_EQ(kit::UUID::isWellFormed(c.text), c.wellFormed) << c.text;
}

}  // namespace

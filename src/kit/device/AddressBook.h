#pragma once
// The device's address book: a folder of vCard files (VCard), one person a
// file named "<record ID>.vcf" (the ID in decimal, without leading zeros,
// 0 to 2147483647). The device's is Library/AddressBook in the application
// home; tests and tools may open any folder.
//
// personWithRecordID reads the person's file on first use and keeps it;
// changes to a person stay in memory until save(), which writes every
// changed person to a temporary file in the folder and renames it over the
// old one, so a file is either the old or the new card. A file that is not
// one readable vCard is reported by the lookup (nullptr, and a log line
// naming the file) and left as it is.
//
// Main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/device/VCard.h"

namespace kit {

class AddressBook {
public:
    using RecordID = std::int32_t;

    // The device's address book (Library/AddressBook of the home).
    static std::shared_ptr<AddressBook> open();
    explicit AddressBook(std::string folder);

    const std::string& folder() const { return folder_; }
    // The IDs of the folder's person files, ascending.
    std::vector<RecordID> recordIDs() const;
    // The person with the ID; nullptr when there is none or its file cannot
    // be read. The person stays the address book's: change it, then save().
    std::shared_ptr<VCard> personWithRecordID(RecordID id);
    // Adds a person under the lowest ID not in use (written by save()).
    RecordID addPerson(VCard person);

    // Writes the persons changed since they were read or last saved (every
    // person handed out counts as changed). False, with the reason in error,
    // when a file could not be written; the others are still written.
    bool save(std::string* error = nullptr);

    // The file of a record ID.
    std::string pathFor(RecordID id) const;

private:
    std::string folder_;
    std::map<RecordID, std::shared_ptr<VCard>> persons_;
};

}  // namespace kit

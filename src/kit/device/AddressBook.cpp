/*
 * Keeps a folder of vCard files as an address book. idOfName and pathFor map between record IDs
 * and file names, and recordIDs lists the folder merged with the persons held in memory.
 * personWithRecordID parses and caches a file, addPerson takes the lowest free ID, and save writes
 * every cached person through AtomicFile. Besides the folder, persons_ is the only state, and a
 * person stays in it for the object's life.
 */
#include "kit/device/AddressBook.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Log.h"

namespace fs = std::filesystem;

namespace kit {

namespace {

// The ID a file name stands for ("12.vcf" -> 12); nullopt for any other name.
std::optional<AddressBook::RecordID> idOfName(const std::string& name) {
    const std::string suffix = ".vcf";
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    const std::string digits = name.substr(0, name.size() - suffix.size());
    // Refusing leading zeros keeps one name per ID: "007.vcf" is refused while "0.vcf" is 0. Names
    // with more than 10 digits are refused before the loop could overflow.
    if (digits.size() > 10 || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
    long long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    // Ten digits can exceed the 32-bit range, so "2147483648.vcf" is refused here.
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<AddressBook::RecordID>(value);
}

// Writes data to a temporary file beside path, then renames it over path.
bool replaceFile(const std::string& path, const std::string& data, std::string& error) {
    // A card that is replaced keeps its permissions; a new one is private.
    AtomicFile::Options options;
    options.keepMode = true;
    int e = 0;
    if (AtomicFile::write(path, data, options, &e)) return true;
    error = std::strerror(e);
    return false;
}

}  // namespace

std::shared_ptr<AddressBook> AddressBook::open() {
    return std::make_shared<AddressBook>(AppHome::shared().addressBook());
}

AddressBook::AddressBook(std::string folder) : folder_(std::move(folder)) {}

std::string AddressBook::pathFor(RecordID id) const {
    return (fs::path(folder_) / (std::to_string(id) + ".vcf")).string();
}

std::vector<AddressBook::RecordID> AddressBook::recordIDs() const {
    std::vector<RecordID> ids;
    std::error_code ec;
    // With the error code, a folder that cannot be opened gives no entries.
    for (const auto& entry : fs::directory_iterator(folder_, ec)) {
        if (!entry.is_regular_file(ec)) continue;
        if (auto id = idOfName(entry.path().filename().string())) ids.push_back(*id);
    }
    // Persons added but not yet saved have no file, so they are listed here too; otherwise
    // addPerson could hand out their IDs again.
    for (const auto& [id, person] : persons_)
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

std::shared_ptr<VCard> AddressBook::personWithRecordID(RecordID id) {
    // No file name maps to a negative ID, so negative IDs are refused before any lookup.
    if (id < 0) return nullptr;
    if (auto it = persons_.find(id); it != persons_.end()) return it->second;
    const std::string path = pathFor(id);
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return nullptr;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    if (!in && !in.eof()) {
        Log::line("AddressBook: cannot read " + fs::path(path).filename().string());
        return nullptr;
    }
    std::string why;
    auto card = VCard::parse(text.str(), &why);
    if (!card) {
        Log::line("AddressBook: " + fs::path(path).filename().string() + " is not a vCard: " + why);
        return nullptr;
    }
    auto person = std::make_shared<VCard>(std::move(*card));
    persons_[id] = person;
    return person;
}

AddressBook::RecordID AddressBook::addPerson(VCard person) {
    const auto ids = recordIDs();
    RecordID id = 0;
    for (RecordID used : ids) {
        // Walking the sorted IDs finds the first gap: {0, 1, 3} gives 2, {1, 2} gives 0 and an
        // empty list gives 0.
        if (used != id) break;
        ++id;
    }
    persons_[id] = std::make_shared<VCard>(std::move(person));
    return id;
}

bool AddressBook::save(std::string* error) {
    std::error_code ec;
    fs::create_directories(folder_, ec);
    bool ok = true;
    for (const auto& [id, person] : persons_) {
        std::string why;
        if (!replaceFile(pathFor(id), person->serialize(), why)) {
            // Only the first failure is reported in error, and ok stays false for all later ones.
            if (ok && error) *error = std::to_string(id) + ".vcf: " + why;
            ok = false;
        }
    }
    return ok;
}

}  // namespace kit

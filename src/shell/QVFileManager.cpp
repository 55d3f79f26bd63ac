/*
 * Stores and reads app values as files named by a bare name, with a .data ending, in the documents
 * folder or in a given folder. Each writer checks that the value has the expected kind and is not
 * empty, validates the name, resolves the path through writeTarget (which creates the folder),
 * clears an empty folder in the way and writes a property list or raw bytes. The dictionary and
 * data writers also keep their outcome in result_, which writeToFile reports. Readers get the
 * bytes with readBytes and parse them as a property list, or as JSON for the txt dictionaries. One
 * shared instance is handed out by sharedInstance.
 */
#include "shell/QVFileManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "kit/foundation/SharedInstances.h"
#include "kit/foundation/AppHome.h"
#include "kit/foundation/AtomicFile.h"
#include "kit/foundation/Digest.h"
#include "kit/foundation/Json.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PropertyList.h"

namespace fs = std::filesystem;

namespace {

// The default location is in the documents folder: the name "cache" gives <documents>/cache.data.
std::string byName(const std::string& name) {
    return kit::AppHome::shared().documents() + "/" + name + ".data";
}

// Unlike writeTarget, this does not map an empty folder to the documents folder: "" and "cache"
// give "/cache.data".
std::string inFolder(const std::string& folder, const std::string& name) {
    return folder + "/" + name + ".data";
}

// Writes bytes to a temporary file next to path, then renames it over path.
bool replaceAtomically(const std::string& path, const kit::Data& bytes) {
    return kit::AtomicFile::write(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Whether a write may replace what is at path. A file (or link) there is
// replaced by the write itself. A folder cannot be: an empty one goes; one
// with contents stays, and the write is refused with a line that says why.
bool makeRoomFor(const std::string& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link to a folder is treated as a file and
    // replaced. A missing path is not a directory and passes, and fs::remove fails on a folder
    // with contents.
    if (fs::symlink_status(path, ec).type() != fs::file_type::directory || fs::remove(path, ec)) return true;
    kit::Log::line("file store: cannot write " + path + ": a folder with contents is in the way");
    return false;
}

std::optional<std::string> readBytes(const std::string& path) {
    std::error_code ec;
    // is_regular_file follows links. A folder, a missing path or any other kind gives nullopt,
    // while an empty file gives an empty string.
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // bad() catches a read broken midway, which returns nullopt instead of partial bytes.
    if (in.bad()) return std::nullopt;
    return out.str();
}

}  // namespace

std::shared_ptr<QVFileManager> QVFileManager::sharedInstance() {
    static kit::SharedInstance<QVFileManager> shared;
    return shared.get();
}

QVFileManager::QVFileManager() = default;

bool QVFileManager::isAcceptableName(const std::string& name) {
    // Refuses names that would leave the folder or be cut short: an empty name, "." and "..", and
    // any name with '/' or a NUL byte.
    if (name.empty() || name == "." || name == "..") return false;
    return name.find('/') == std::string::npos && name.find('\0') == std::string::npos;
}

bool QVFileManager::writeToFile(const std::optional<kit::Value>&, const std::string&) {
    // Ignores its arguments and reports the outcome of the last dictionary or data write, which
    // set result_.
    return result_;
}

std::optional<std::string> QVFileManager::writeTarget(const std::string& name,
                                                      const std::string& folder,
                                                      bool addExtension) {
    if (!isAcceptableName(name)) return std::nullopt;
    // An empty folder means the documents folder. A given folder is created first, with errors
    // ignored, so a folder that cannot be made shows up as a failed write.
    if (folder.empty()) return byName(name);
    checkFolderExistsAtPath(folder);
    return addExtension ? inFolder(folder, name) : folder + "/" + name;
}

void QVFileManager::writeToFileWithArray(const std::optional<kit::Value>& array,
                                         const std::string& name, Completion complete) {
    writeToFileWithArrayPath(array, name, "", std::move(complete));
}

void QVFileManager::writeToFileWithArrayPath(const std::optional<kit::Value>& array,
                                             const std::string& name, const std::string& folder,
                                             Completion complete) {
    const kit::Array* list = array ? array->asArray() : nullptr;
    // A missing, non-array or empty array, or a refused name, returns without calling complete and
    // without touching result_.
    if (!list || list->empty()) return;
    auto path = writeTarget(name, folder, true);
    if (!path) return;
    // The earlier file stays until the new one replaces it.
    bool ok = makeRoomFor(*path) && kit::PropertyList::writeFile(*array, *path);
    ok = writeToFileLog(ok, name);
    if (complete) complete(ok);
}

bool QVFileManager::writeDictionary(const std::optional<kit::Value>& dictionary,
                                    const std::string& name, const std::string& folder,
                                    bool addExtension) {
    // result_ is reset first, so every early return below reports false through result_ and
    // writeToFile.
    result_ = false;
    const kit::Dictionary* dict = dictionary ? dictionary->asDictionary() : nullptr;
    if (!dict || dict->empty()) return result_;
    auto path = writeTarget(name, folder, addExtension);
    if (!path) return result_;
    result_ = writeToFileLog(makeRoomFor(*path) && kit::PropertyList::writeFile(*dictionary, *path), name);
    return result_;
}

bool QVFileManager::writeToFileWithDictionary(const std::optional<kit::Value>& dictionary,
                                              const std::string& name) {
    return writeDictionary(dictionary, name, "", true);
}

bool QVFileManager::writeToFileWithDictionaryPath(const std::optional<kit::Value>& dictionary,
                                                  const std::string& name,
                                                  const std::string& folder) {
    return writeDictionary(dictionary, name, folder, true);
}

bool QVFileManager::writeToFileWithData(const std::optional<kit::Value>& data,
                                        const std::string& name) {
    return writeToFileWithDataPath(data, name, "");
}

bool QVFileManager::writeToFileWithDataPath(const std::optional<kit::Value>& data,
                                            const std::string& name, const std::string& folder) {
    result_ = false;
    const kit::Data* bytes = data ? data->asData() : nullptr;
    if (!bytes || bytes->empty()) return result_;
    auto path = writeTarget(name, folder, true);
    if (!path) return result_;
    // The data is written as raw bytes rather than as a property list; readFile reaches it only
    // after both parses fail.
    result_ = writeToFileLog(makeRoomFor(*path) && replaceAtomically(*path, *bytes), name);
    return result_;
}

// Only passes success through; the name is unused.
bool QVFileManager::writeToFileLog(bool success, const std::string&) { return success; }

std::optional<kit::Value> QVFileManager::readFile(const std::string& name) {
    if (!isAcceptableName(name)) return std::nullopt;
    std::string path = byName(name);
    // Tries array, then dictionary, then raw bytes, which reads the file up to three times. An
    // empty array or dictionary, and any content that is not a property list, comes back as Data.
    if (auto array = readFileArrayWithPath(path)) return kit::Value(std::move(*array));
    if (auto dict = readFileDictionaryWithPath(path)) return kit::Value(std::move(*dict));
    auto bytes = readBytes(path);
    if (!bytes) return std::nullopt;
    return kit::Value(kit::Data(bytes->begin(), bytes->end()));
}

std::optional<kit::Array> QVFileManager::readFileArray(const std::string& name,
                                                       const std::string& folder) {
    if (!isAcceptableName(name)) return std::nullopt;
    return readFileArrayWithPath(inFolder(folder, name));
}

std::optional<kit::Array> QVFileManager::readFileArrayWithPath(const std::string& path) {
    auto bytes = readBytes(path);
    if (!bytes) return std::nullopt;
    auto value = kit::PropertyList::read(*bytes);
    const kit::Array* list = value ? value->asArray() : nullptr;
    if (!list || list->empty()) return std::nullopt;
    return *list;
}

std::optional<kit::Dictionary> QVFileManager::readFileDictionary(const std::string& name) {
    if (!isAcceptableName(name)) return std::nullopt;
    return readFileDictionaryWithPath(byName(name));
}

std::optional<kit::Dictionary> QVFileManager::readFileDictionaryPath(const std::string& name,
                                                                     const std::string& folder) {
    if (!isAcceptableName(name)) return std::nullopt;
    return readFileDictionaryWithPath(inFolder(folder, name));
}

std::optional<kit::Dictionary> QVFileManager::readFileDictionaryWithPath(const std::string& path) {
    auto bytes = readBytes(path);
    if (!bytes) return std::nullopt;
    auto value = kit::PropertyList::read(*bytes);
    const kit::Dictionary* dict = value ? value->asDictionary() : nullptr;
    if (!dict || dict->empty()) return std::nullopt;
    return *dict;
}

std::optional<kit::Data> QVFileManager::readFileData(const std::string& name,
                                                     const std::string& folder) {
    if (!isAcceptableName(name)) return std::nullopt;
    auto bytes = readBytes(inFolder(folder, name));
    if (!bytes) return std::nullopt;
    return kit::Data(bytes->begin(), bytes->end());
}

std::optional<std::string> QVFileManager::getFilePath(const std::string& name) {
    if (!isAcceptableName(name)) return std::nullopt;
    return byName(name);
}

void QVFileManager::checkFolderExistsAtPath(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return;
    // Makes every missing parent; failures are left in ec and not reported.
    fs::create_directories(folder, ec);
}

void QVFileManager::checkFileExistsAtPath(const std::string& path) {
    std::error_code ec;
    // Removes whatever is at path, including a whole folder tree, and does nothing when nothing is
    // there.
    if (fs::exists(fs::symlink_status(path, ec))) fs::remove_all(path, ec);
}

bool QVFileManager::fileIsExist(const std::optional<std::string>& name, const std::string& path) {
    // The name is only checked for being set and non-empty. The test is on path, and a dangling
    // link counts as existing.
    if (!name || name->empty()) return false;
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

bool QVFileManager::deleteFileWithPath(const std::string& path) {
    std::error_code ec;
    // Returns false for an empty or missing path; otherwise returns whether remove_all reported no
    // error.
    if (path.empty() || !fs::exists(fs::symlink_status(path, ec))) return false;
    fs::remove_all(path, ec);
    return !ec;
}

bool QVFileManager::deleteFileWithFileName(const std::string& name) {
    if (!isAcceptableName(name)) return false;
    return deleteFileWithPath(byName(name));
}

std::optional<std::string> QVFileManager::getFileMD5WithPath(const std::string& path) {
    if (path.empty()) return std::nullopt;
    // O_CLOEXEC keeps the descriptor out of any spawned process, and the descriptor is closed
    // right after hashing.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    std::string hex = kit::md5HexOfFile(fd);
    ::close(fd);
    // An empty digest string is reported as nullopt.
    if (hex.empty()) return std::nullopt;
    return hex;
}

bool QVFileManager::saveDictionaryToFile(const std::optional<kit::Value>& dictionary,
                                         const std::string& fileFullName,
                                         const std::string& folder) {
    // No extension is added, so fileFullName is the file's whole name in folder.
    return writeDictionary(dictionary, fileFullName, folder, false);
}

std::optional<kit::Dictionary> QVFileManager::getFileDictionary(const std::string& folder,
                                                                const std::string& fileFullName) {
    if (!isAcceptableName(fileFullName)) return std::nullopt;
    // Read as JSON rather than as a property list, unlike the other dictionary readers.
    return getTxtDictionaryByPath(folder + "/" + fileFullName);
}

std::optional<kit::Dictionary> QVFileManager::getTxtDictionaryByPath(const std::string& path) {
    auto bytes = readBytes(path);
    if (!bytes) return std::nullopt;
    auto value = dictionaryWithJsonString(*bytes);
    const kit::Dictionary* dict = value ? value->asDictionary() : nullptr;
    if (!dict || dict->empty()) return std::nullopt;
    return *dict;
}

std::optional<kit::Value> QVFileManager::dictionaryWithJsonString(
    const std::optional<std::string>& text) {
    // Returns any JSON value, and getTxtDictionaryByPath keeps it only when it is a non-empty
    // dictionary. A parse failure is logged with the parser's error.
    if (!text) return std::nullopt;
    std::string error;
    auto value = kit::Json::parse(*text, &error);
    if (!value) {
        kit::Log::line("json解析失败：" + error);
        return std::nullopt;
    }
    return value;
}

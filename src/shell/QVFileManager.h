#pragma once
// The file store: small files of the application, each an array, a
// dictionary or raw data kept under a name.
//
// Paths:
//   by name            <home>/Documents/<name>.data
//   in a folder        <folder>/<name>.data
//   full name (saveDictionaryToFile, getFileDictionary)
//                      <folder>/<full name>, nothing added
// Arrays and dictionaries are written as XML property lists (so they may
// hold only texts, numbers, booleans, dates, data, arrays and dictionaries;
// anything else, null included, is not written); data as its raw bytes.
//
// Writes are safe: the new content is serialised first and then replaces the
// file atomically (temporary file in the same folder, then rename), so a
// refused or failed write keeps what was there. A folder at the target is
// removed only when it is empty; one with contents is kept, and every write
// to it answers NO and logs that a folder is in the way.
//
// Names: the operations that take a name (not a path) refuse an empty name,
// "." and "..", and names holding "/" or NUL, so a name never leaves its
// folder: such a write answers NO (the array write calls no completion), a
// read answers nil. The operations that take a path take it as it is.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "kit/foundation/Value.h"

class QVFileManager {
public:
    using Completion = std::function<void(bool success)>;

    // The shared store, made on first use and kept for the process.
    static std::shared_ptr<QVFileManager> sharedInstance();

    QVFileManager();

    // Writes nothing; answers the current result().
    bool writeToFile(const std::optional<kit::Value>& object, const std::string& name);

    // The array write: nothing happens (no completion either) unless array is
    // an array with at least one element and name is acceptable. With a
    // non-empty folder the folder is made when missing and the folder form is
    // used; otherwise the form by name. The completion (when set) gets the
    // write's success.
    void writeToFileWithArray(const std::optional<kit::Value>& array, const std::string& name,
                              Completion complete);
    void writeToFileWithArrayPath(const std::optional<kit::Value>& array, const std::string& name,
                                  const std::string& folder, Completion complete);

    // Dictionary and data writes: NO unless the object is a dictionary with
    // an entry (data with a byte) and the write succeeded. Each sets result().
    bool writeToFileWithDictionary(const std::optional<kit::Value>& dictionary,
                                   const std::string& name);
    bool writeToFileWithDictionaryPath(const std::optional<kit::Value>& dictionary,
                                       const std::string& name, const std::string& folder);
    bool writeToFileWithData(const std::optional<kit::Value>& data, const std::string& name);
    bool writeToFileWithDataPath(const std::optional<kit::Value>& data, const std::string& name,
                                 const std::string& folder);

    // Answers success unchanged.
    bool writeToFileLog(bool success, const std::string& name);

    // By name: the non-empty array there, else the non-empty dictionary, else
    // the file's bytes; nil when there is no file.
    std::optional<kit::Value> readFile(const std::string& name);
    // nil for a missing or unreadable file and for an empty array.
    std::optional<kit::Array> readFileArray(const std::string& name, const std::string& folder);
    std::optional<kit::Array> readFileArrayWithPath(const std::string& path);
    // nil for a missing or unreadable file and for an empty dictionary.
    std::optional<kit::Dictionary> readFileDictionary(const std::string& name);
    std::optional<kit::Dictionary> readFileDictionaryPath(const std::string& name,
                                                          const std::string& folder);
    std::optional<kit::Dictionary> readFileDictionaryWithPath(const std::string& path);
    // The raw bytes of the folder form; nil when there is no file.
    std::optional<kit::Data> readFileData(const std::string& name, const std::string& folder);

    // The path by name; nil for a name that is refused.
    std::optional<std::string> getFilePath(const std::string& name);

    // Makes the folder (with its parents) when nothing, or no folder, is
    // there; a failure is not reported.
    void checkFolderExistsAtPath(const std::string& folder);
    // Removes whatever is at the path; a failure is not reported.
    void checkFileExistsAtPath(const std::string& path);
    // NO for a nil or empty name; otherwise whether anything exists at the
    // path (the name is only tested, not joined to the path).
    bool fileIsExist(const std::optional<std::string>& name, const std::string& path);
    bool deleteFileWithPath(const std::string& path);
    bool deleteFileWithFileName(const std::string& name);

    // The file's MD5 digest as 32 lower-case hexadecimal digits, read in
    // chunks of 8192 bytes; nil when the file cannot be opened or read.
    static std::optional<std::string> getFileMD5WithPath(const std::string& path);

    // The dictionary write with the full name: in the folder without an
    // extension, or (no folder) by name, so ".data" follows the full name.
    bool saveDictionaryToFile(const std::optional<kit::Value>& dictionary,
                              const std::string& fileFullName, const std::string& folder);
    // getTxtDictionaryByPath of <folder>/<full name>.
    std::optional<kit::Dictionary> getFileDictionary(const std::string& folder,
                                                     const std::string& fileFullName);
    // The file's UTF-8 text parsed as JSON; nil when it cannot be read, is
    // not JSON, or is not a dictionary with at least one entry.
    std::optional<kit::Dictionary> getTxtDictionaryByPath(const std::string& path);
    // The JSON text's top value (dictionary or array); nil for nil. A parse
    // error logs "json解析失败：<error>" and answers nil.
    std::optional<kit::Value> dictionaryWithJsonString(const std::optional<std::string>& text);

    bool result() const { return result_; }
    void setResult(bool result) { result_ = result; }

    // Whether a name stays inside its folder (see the top of this file).
    static bool isAcceptableName(const std::string& name);

private:
    // The target of a name-taking write: the folder form when folder is not
    // empty (the folder is made first), else the form by name.
    std::optional<std::string> writeTarget(const std::string& name, const std::string& folder,
                                           bool addExtension);
    bool writeDictionary(const std::optional<kit::Value>& dictionary, const std::string& name,
                         const std::string& folder, bool addExtension);

    bool result_ = false;
};

/*
 * Exercises QVFileManager, which stores values as files in the documents folder or in a given
 * folder, reads them back by name or by path, deletes them, checks that they exist, computes MD5
 * digests and parses JSON text. The fixture adds helpers that read and write raw bytes, a sample
 * array, and one QVFileManager per test, because gtest builds a new fixture for each test. Files
 * written by name become name plus ".data". saveDictionaryToFile keeps the full name when it is
 * given a folder. Dictionary and data writes record their outcome in result(), and the value stays
 * until the next such write, so the tests seed it with setResult before they check it.
 */
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "kit/foundation/AppHome.h"
#include "kit/foundation/Log.h"
#include "kit/foundation/PropertyList.h"
#include "shell/QVFileManager.h"
#include "support/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

class QVFileManagerTest : public testsupport::KitTest {
protected:
    // This is the folder the manager uses for writes by name, as the expected paths below show.
    std::string documents() const { return kit::AppHome::shared().documents(); }
    // Reads the file's bytes in binary mode. If the file cannot be opened, nothing is streamed and
    // the result is an empty string.
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    // The temporary stream truncates the file and is closed at the end of this statement, so the
    // bytes are on disk before the next line runs.
    static void put(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    // Mixes a string, an int and a nested dictionary holding a double, so one round trip covers
    // each kind of element and nesting.
    static kit::Value list() { return kit::Value(kit::Array{"a", 1, kit::Dictionary{{"k", 2.5}}}); }
    // Every file below the home, relative to it.
    std::vector<std::string> filesUnderHome() const {
        std::vector<std::string> out;
        for (auto& e : fs::recursive_directory_iterator(home())) {
            if (e.is_regular_file()) out.push_back(fs::relative(e.path(), home()).string());
        }
        return out;
    }
    // gtest makes a fresh fixture for each test, so no manager state carries over from one test to
    // the next.
    QVFileManager store;
};

TEST_F(QVFileManagerTest, ArrayWriteByNameGoesToDocumentsAndReadsBack) {
    int calls = 0;
    bool got = false;
    // The counter is read right after the call, which shows that the completion runs once and runs
    // before writeToFileWithArray returns.
    store.writeToFileWithArray(list(), "customerMapList", [&](bool ok) {
        ++calls;
        got = ok;
    });
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(got);
    EXPECT_TRUE(fs::exists(documents() + "/customerMapList.data"));
    auto back = store.readFileArray("customerMapList", documents());
    // ASSERT stops the test here, so the next line never dereferences an empty optional.
    ASSERT_TRUE(back);
    EXPECT_EQ(kit::Value(*back), list());

    // A second write replaces the first.
    store.writeToFileWithArray(kit::Value(kit::Array{"b"}), "customerMapList", nullptr);
    // The write above passes nullptr as its completion, which the array write accepts.
    EXPECT_EQ(kit::Value(*store.readFileArray("customerMapList", documents())),
              kit::Value(kit::Array{"b"}));

    EXPECT_TRUE(store.deleteFileWithFileName("customerMapList"));
    EXPECT_FALSE(store.readFileArray("customerMapList", documents()));
    // The first delete removed the file, so deleting it again answers false.
    EXPECT_FALSE(store.deleteFileWithFileName("customerMapList"));
}

// Writes that are refused: what they answer, whether the completion runs, and
// that the earlier file of that name stays as it was.
TEST_F(QVFileManagerTest, RefusedWritesKeepTheEarlierFile) {
    // completionExpected says whether the array write's completion must run. arrayWrite marks the
    // cases where result() should still hold the true seeded before the write.
    struct Case {
        const char* what;
        std::function<bool(QVFileManager&, int& calls)> write;  // answers the write's result
        bool completionExpected;
        bool arrayWrite = false;
    };
    // An array with a null element. The array write refuses it but still calls its completion,
    // passing false.
    const kit::Value nullInside(kit::Array{"x", kit::Value()});
    const std::vector<Case> cases = {
        {"empty array",
         [](QVFileManager& s, int& calls) {
             s.writeToFileWithArray(kit::Value(kit::Array{}), "keep", [&](bool) { ++calls; });
             return false;
         },
         false, true},
        {"nil array",
         [](QVFileManager& s, int& calls) {
             s.writeToFileWithArray(std::nullopt, "keep", [&](bool) { ++calls; });
             return false;
         },
         false, true},
        {"dictionary to the array write",
         [](QVFileManager& s, int& calls) {
             s.writeToFileWithArray(kit::Value(kit::Dictionary{{"a", 1}}), "keep",
                                    [&](bool) { ++calls; });
             return false;
         },
         false, true},
        {"array holding null",
         [&](QVFileManager& s, int& calls) {
             // got starts true, so the case fails if the completion never runs to report false.
             bool got = true;
             s.writeToFileWithArray(nullInside, "keep", [&](bool ok) {
                 ++calls;
                 got = ok;
             });
             return got;
         },
         true, true},
        {"array to the dictionary write",
         [](QVFileManager& s, int&) { return s.writeToFileWithDictionary(list(), "keep"); }, false},
        {"empty dictionary",
         [](QVFileManager& s, int&) {
             return s.writeToFileWithDictionary(kit::Value(kit::Dictionary{}), "keep");
         },
         false},
        {"dictionary holding null",
         [](QVFileManager& s, int&) {
             return s.writeToFileWithDictionary(kit::Value(kit::Dictionary{{"n", kit::Value()}}),
                                                "keep");
         },
         false},
        {"empty data",
         [](QVFileManager& s, int&) { return s.writeToFileWithData(kit::Value(kit::Data{}), "keep"); },
         false},
        {"text to the data write",
         [](QVFileManager& s, int&) { return s.writeToFileWithData(kit::Value("bytes"), "keep"); },
         false},
    };
    const std::string path = documents() + "/keep.data";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The earlier bytes are rewritten before each case, so each case is checked against the
        // same content whatever the case before it did.
        put(path, "earlier");
        // Seeding true lets the check below tell a write that leaves result() alone from one that
        // records false.
        store.setResult(true);
        int calls = 0;
        EXPECT_FALSE(c.write(store, calls));
        EXPECT_EQ(calls, c.completionExpected ? 1 : 0);
        // Only the dictionary and data writes keep their outcome in result().
        EXPECT_EQ(store.result(), c.arrayWrite);
        // A refused write must not truncate or replace the file already there.
        EXPECT_EQ(slurp(path), "earlier");
    }
}

TEST_F(QVFileManagerTest, NamesThatWouldLeaveTheFolderAreRefused) {
    // This folder exists and is valid, so when a write into it is refused, the name alone is the
    // cause.
    const std::string outside = home() + "/outside";
    fs::create_directories(outside);
    // The length argument keeps the embedded NUL, which a plain C string literal would cut off.
    for (const std::string& name : std::vector<std::string>{"", ".", "..", "../outside/evil", "a/b", std::string("a\0b", 3)}) {
        SCOPED_TRACE(name);
        int calls = 0;
        store.writeToFileWithArray(list(), name, [&](bool) { ++calls; });
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(store.writeToFileWithDictionary(kit::Value(kit::Dictionary{{"a", 1}}), name));
        EXPECT_FALSE(store.writeToFileWithDataPath(kit::Value(kit::Data{1, 2}), name, outside));
        EXPECT_FALSE(store.saveDictionaryToFile(kit::Value(kit::Dictionary{{"a", 1}}), name, outside));
        EXPECT_FALSE(store.getFilePath(name));
        EXPECT_FALSE(store.readFile(name));
        EXPECT_FALSE(store.deleteFileWithFileName(name));
    }
    // The message after << is evaluated only when the check fails, so front() is called only on a
    // non-empty list.
    EXPECT_TRUE(filesUnderHome().empty()) << filesUnderHome().front();
}

TEST_F(QVFileManagerTest, WritesAndReadsByFormAndPath) {
    // None of these folders exist yet, so the first write has to create the whole chain.
    const std::string folder = home() + "/made/on/demand";
    // The non-ASCII value checks that text survives a write and a read unchanged.
    kit::Value dict(kit::Dictionary{{"City", "杭州市"}, {"n", 3}});

    // Dictionary in a folder that does not exist yet.
    EXPECT_TRUE(store.writeToFileWithDictionaryPath(dict, "d", folder));
    EXPECT_TRUE(store.result());
    EXPECT_EQ(kit::Value(*store.readFileDictionaryPath("d", folder)), dict);
    // This reader takes the full path, including the ".data" suffix.
    EXPECT_EQ(kit::Value(*store.readFileDictionaryWithPath(folder + "/d.data")), dict);
    EXPECT_FALSE(store.readFileArray("d", folder));  // a dictionary is no array

    // Data keeps its bytes.
    kit::Data bytes{0, 1, 2, 255};
    // The bytes 0 and 255 show that data is stored raw and not converted as text.
    EXPECT_TRUE(store.writeToFileWithDataPath(kit::Value(bytes), "raw", folder));
    EXPECT_EQ(*store.readFileData("raw", folder), bytes);
    EXPECT_FALSE(store.readFileData("missing", folder));

    // readFile by name: array, then dictionary, then bytes.
    store.writeToFileWithArray(list(), "arr", nullptr);
    EXPECT_TRUE(store.writeToFileWithDictionary(dict, "dict"));
    EXPECT_TRUE(store.writeToFileWithData(kit::Value(bytes), "bytes"));
    EXPECT_EQ(*store.readFile("arr"), list());
    EXPECT_EQ(*store.readFile("dict"), dict);
    EXPECT_EQ(*store.readFile("bytes"), kit::Value(bytes));
    EXPECT_FALSE(store.readFile("none"));
    // Without a folder argument, the read looks in the documents folder.
    EXPECT_EQ(kit::Value(*store.readFileDictionary("dict")), dict);

    // An empty array on disk reads as nil.
    ASSERT_TRUE(kit::PropertyList::writeFile(kit::Value(kit::Array{}), folder + "/empty.data"));
    EXPECT_FALSE(store.readFileArray("empty", folder));

    // writeToFile writes nothing and answers the last result.
    store.setResult(true);
    // writeToFile answers the true seeded just above and creates no file.
    EXPECT_TRUE(store.writeToFile(list(), "never"));
    EXPECT_FALSE(fs::exists(documents() + "/never.data"));
    // writeToFileLog answers the flag it is given.
    EXPECT_TRUE(store.writeToFileLog(true, "x"));
    EXPECT_FALSE(store.writeToFileLog(false, "x"));
    // The path is built as documents plus name plus ".data", even though no such file exists.
    EXPECT_EQ(*store.getFilePath("x"), documents() + "/x.data");
}

TEST_F(QVFileManagerTest, SaveDictionaryUsesTheFullNameOnlyInAFolder) {
    const std::string folder = home() + "/plists";
    kit::Value dict(kit::Dictionary{{"a", 1}});
    EXPECT_TRUE(store.saveDictionaryToFile(dict, "a.plist", folder));
    EXPECT_TRUE(fs::exists(folder + "/a.plist"));
    EXPECT_TRUE(store.saveDictionaryToFile(dict, "a.plist", ""));
    // When the folder is empty, the write falls back to the documents folder and appends ".data"
    // to the full name.
    EXPECT_TRUE(fs::exists(documents() + "/a.plist.data"));
}

TEST_F(QVFileManagerTest, ExistenceAndRemoval) {
    const std::string path = home() + "/f.txt";
    put(path, "x");
    // A name that is empty or absent answers false. Otherwise only the path decides, as "anything"
    // shows.
    EXPECT_FALSE(store.fileIsExist(std::string(""), path));
    EXPECT_FALSE(store.fileIsExist(std::nullopt, path));
    EXPECT_TRUE(store.fileIsExist(std::string("anything"), path));
    EXPECT_FALSE(store.fileIsExist(std::string("f"), path + ".missing"));

    // checkFileExistsAtPath removes the file that exists at the path.
    store.checkFileExistsAtPath(path);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(store.deleteFileWithPath(path));

    // A file standing where a folder should be is not replaced.
    put(path, "x");
    store.checkFolderExistsAtPath(path);
    EXPECT_TRUE(fs::is_regular_file(path));
    // The intermediate folder p is created along with q.
    store.checkFolderExistsAtPath(home() + "/p/q");
    EXPECT_TRUE(fs::is_directory(home() + "/p/q"));
    // Deleting p succeeds even though it still contains q.
    EXPECT_TRUE(store.deleteFileWithPath(home() + "/p"));
}

// A folder standing where a file is to go: an empty one is replaced; one
// with contents is kept whole, and every write to it says NO and why.
TEST_F(QVFileManagerTest, AFolderInTheWayIsReportedAndNeverEmptied) {
    const std::string folder = home() + "/box";
    // path is where the write would put its file. write performs that write and returns its
    // answer.
    struct Case {
        const char* what;
        std::string path;
        std::function<bool()> write;
    };
    const kit::Value dict(kit::Dictionary{{"k", "v"}});
    const std::vector<Case> cases = {
        {"array by name", documents() + "/cached.data",
         [&] {
             bool result = false;
             int calls = 0;
             store.writeToFileWithArray(list(), "cached", [&](bool ok) {
                 result = ok;
                 ++calls;
             });
             EXPECT_EQ(calls, 1) << "the completion is told";
             return result;
         }},
        {"dictionary in a folder", folder + "/d.data", [&] { return store.writeToFileWithDictionaryPath(dict, "d", folder); }},
        {"data by name", documents() + "/raw.data",
         [&] { return store.writeToFileWithData(kit::Value(kit::Data{1, 2, 3}), "raw"); }},
        {"full name", folder + "/a.plist", [&] { return store.saveDictionaryToFile(dict, "a.plist", folder); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // With contents: kept, refused, said so, and again on the next try.
        fs::create_directories(c.path);
        put(c.path + "/keep.txt", "mine");
        // There are two attempts, to show that the refusal and its log line come back every time
        // and not only on the first try.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The capture is scoped to one attempt, so each attempt must log the message on its
            // own.
            kit::LogCapture log;
            EXPECT_FALSE(c.write());
            EXPECT_TRUE(log.contains("cannot write " + c.path + ": a folder with contents is in the way"));
            EXPECT_EQ(slurp(c.path + "/keep.txt"), "mine");
        }
        // The refused writes leave false in result().
        EXPECT_FALSE(store.result());
        // Empty: the file takes its place.
        fs::remove(c.path + "/keep.txt");
        EXPECT_TRUE(c.write());
        EXPECT_TRUE(fs::is_regular_file(c.path));
        EXPECT_TRUE(c.write()) << "and is replaced as any file";
    }
}

TEST_F(QVFileManagerTest, DigestMatchesAndReadsPastOneChunk) {
    // A missing file and an empty path both give no digest.
    EXPECT_FALSE(QVFileManager::getFileMD5WithPath(home() + "/missing"));
    EXPECT_FALSE(QVFileManager::getFileMD5WithPath(""));
    std::string empty = home() + "/empty";
    put(empty, "");
    // The expected value is fixed hex text, compared character for character.
    EXPECT_EQ(*QVFileManager::getFileMD5WithPath(empty), "d41d8cd98f00b204e9800998ecf8427e");
    std::string abc = home() + "/abc";
    put(abc, "abc");
    EXPECT_EQ(*QVFileManager::getFileMD5WithPath(abc), "900150983cd24fb0d6963f7d28e17f72");

    // 20000 bytes: three chunks; compared with a one-shot digest.
    std::string big(20000, '\0');
    // The buffer is filled with varying byte values instead of zeros.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + 3);
    std::string bigPath = home() + "/big";
    put(bigPath, big);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A one-shot digest from OpenSSL serves as the reference for the manager's chunked read.
    EVP_Digest(big.data(), big.size(), digest, &length, EVP_md5(), nullptr);
    std::string hex;
    // Each byte becomes two lowercase hex digits, the same form as the expected strings above.
    for (unsigned i = 0; i < length; ++i) {
        char b[3];
        std::snprintf(b, sizeof b, "%02x", digest[i]);
        hex += b;
    }
    EXPECT_EQ(*QVFileManager::getFileMD5WithPath(bigPath), hex);
}

TEST_F(QVFileManagerTest, JsonTexts) {
    kit::LogCapture log;
    // In spite of its name, this method returns a top-level array too.
    EXPECT_EQ(*store.dictionaryWithJsonString(std::string("[1,2]")), kit::Value(kit::Array{1, 2}));
    EXPECT_FALSE(store.dictionaryWithJsonString(std::nullopt));
    // Malformed text gives no value and writes the failure line checked below.
    EXPECT_FALSE(store.dictionaryWithJsonString(std::string("{")));
    EXPECT_TRUE(log.contains("json解析失败："));

    const std::string folder = home() + "/json";
    fs::create_directories(folder);
    put(folder + "/ok.json", R"({"a":1})");
    put(folder + "/empty.json", "{}");
    put(folder + "/list.json", "[1]");
    EXPECT_EQ(kit::Value(*store.getFileDictionary(folder, "ok.json")),
              kit::Value(kit::Dictionary{{"a", 1}}));
    // An empty object, a top-level array and a missing file all give no dictionary.
    EXPECT_FALSE(store.getTxtDictionaryByPath(folder + "/empty.json"));
    EXPECT_FALSE(store.getTxtDictionaryByPath(folder + "/list.json"));
    EXPECT_FALSE(store.getTxtDictionaryByPath(folder + "/missing.json"));
    // A name containing ".." is refused, even though it resolves to the same ok.json.
    EXPECT_FALSE(store.getFileDictionary(folder, "../json/ok.json"));
}

TEST(QVFileManagerShared, OneInstance) {
    // Every call returns the same pointer.
    EXPECT_EQ(QVFileManager::sharedInstance(), QVFileManager::sharedInstance());
}

}  // namespace

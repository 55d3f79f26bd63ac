// placetag-samplephotos: makes the sample photo library and edits a settings
// file to point at it.
//
//   placetag-samplephotos [--count N] [--size WxH] [FOLDER]
//                         [--settings FILE [--set KEY=JSON]... [--set-text KEY=TEXT]...]
//
// With FOLDER it writes the samples the folder lacks (DSC_0001.JPG ...); with
// --settings it also sets "photoLibrary" in FILE to the folder's absolute
// path. --set and --set-text set further values of FILE by dotted name, the
// one as JSON, the other as plain text (no quoting needed for paths).

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "samplephotos/SamplePhotos.h"
#include "samplephotos/SettingsFile.h"

namespace {

void usage(std::ostream& out) {
    out << "usage: placetag-samplephotos [--count N] [--size WxH] [FOLDER]\n"
           "                             [--settings FILE [--set KEY=JSON]... [--set-text KEY=TEXT]...]\n"
           "  FOLDER              write the sample photos it lacks (DSC_0001.JPG ...)\n"
           "  --count N           number of samples (default 12)\n"
           "  --size WxH          pixel size of each sample (default 1600x1200)\n"
           "  --settings FILE     settings file to edit (created when missing); with FOLDER\n"
           "                      \"photoLibrary\" is set to the folder\n"
           "  --set KEY=JSON      set a value by dotted name, e.g. device.position={\"mode\":\"fixed\"}\n"
           "  --set-text KEY=TEXT set a text value by dotted name, e.g. home=/tmp/home\n";
}

// Status 2 marks a usage error; main passes 1 when writing photos or settings fails.
[[noreturn]] void die(const std::string& text, int status = 2) {
    std::cerr << "placetag-samplephotos: " << text << "\n";
    std::exit(status);
}

// strtol must consume the whole text, so "12x" and "" fail, and the range is 1 to 100000; "0"
// fails, "1600" gives 1600.
int positiveNumber(const std::string& text, const std::string& what) {
    char* end = nullptr;
    long n = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || n < 1 || n > 100000) die(what + " needs a positive number, not \"" + text + "\"");
    return int(n);
}

}  // namespace

int main(int argc, char** argv) {
    samplephotos::Options options;
    std::string folder, settingsPath;
    samplephotos::SettingValues values;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Advances i past the value it returns, so the loop does not read that value again as an
        // argument.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die(arg + " needs a value");
            return argv[++i];
        };
        // Splits at the first '=', so "a=b=c" gives key "a" and value "b=c"; an empty key is
        // refused, an empty value is allowed.
        auto keyAndRest = [&](const std::string& text) {
            auto eq = text.find('=');
            if (eq == std::string::npos || eq == 0) die(arg + " takes KEY=VALUE, not \"" + text + "\"");
            return std::make_pair(text.substr(0, eq), text.substr(eq + 1));
        };
        if (arg == "-h" || arg == "--help") {
            usage(std::cout);
            return 0;
        } else if (arg == "--count") {
            options.count = positiveNumber(value(), arg);
        } else if (arg == "--size") {
            std::string size = value();
            // Splits at the first 'x': "1600x1200" gives 1600 and 1200, while "x1200" fails in
            // positiveNumber on the empty width.
            auto x = size.find('x');
            if (x == std::string::npos) die("--size takes WxH, not \"" + size + "\"");
            options.width = positiveNumber(size.substr(0, x), arg);
            options.height = positiveNumber(size.substr(x + 1), arg);
        } else if (arg == "--settings") {
            settingsPath = value();
        } else if (arg == "--set") {
            auto [key, text] = keyAndRest(value());
            // Unquoted text such as fixed is not JSON and ends the program here; --set-text takes
            // such values as they are.
            auto json = nlohmann::json::parse(text, nullptr, false);
            if (json.is_discarded()) die("--set " + key + ": the value is not JSON");
            values.emplace_back(key, std::move(json));
        } else if (arg == "--set-text") {
            auto [key, text] = keyAndRest(value());
            values.emplace_back(key, nlohmann::json(text));
        } else if (!arg.empty() && arg[0] == '-') {
            std::cerr << "placetag-samplephotos: unknown option " << arg << "\n";
            usage(std::cerr);
            return 2;
        } else if (folder.empty()) {
            folder = arg;
        } else {
            die("only one folder, not also " + arg);
        }
    }
    // With neither a folder nor a settings file there is nothing to do.
    if (folder.empty() && settingsPath.empty()) {
        usage(std::cerr);
        return 2;
    }
    // The collected values are only ever written into the settings file, so without one they would
    // be silently lost.
    if (!values.empty() && settingsPath.empty()) die("--set and --set-text need --settings");

    std::string error;
    if (!folder.empty()) {
        auto written = samplephotos::fillFolder(folder, options, &error);
        if (!written) die(error, 1);
        // Nothing is reported when every sample already existed.
        if (*written > 0) std::cerr << "placetag-samplephotos: wrote " << *written << " photos to " << folder << "\n";
        std::error_code ec;
        auto absolute = std::filesystem::absolute(folder, ec);
        // Inserted first, so a later --set or --set-text of photoLibrary overrides it, since
        // updates apply in order; if the absolute path cannot be formed, the folder is stored as
        // given.
        values.insert(values.begin(), {"photoLibrary", (ec ? std::filesystem::path(folder) : absolute).string()});
    }
    // Without FOLDER only the --set and --set-text values are written; without --settings nothing
    // is edited.
    if (!settingsPath.empty() && !samplephotos::updateSettingsFile(settingsPath, values, &error)) die(error, 1);
    return 0;
}

#pragma once
// The resources folder (images, localized strings) shipped with the program.

#include <string>

namespace kit {

// The first of:
// 1. the setting "resources" when set;
// 2. $PLACETAG_SOURCE_DIR/resources when that folder exists;
// 3. the data folder of an installed copy: share/placetag/resources under the
//    prefix the program was installed to (bin/placetag), when it exists;
// 4. the resources folder of the source tree the build was configured from,
//    when it still exists (build folders outside the source tree);
// 5. the first existing ../resources, ../../resources or ../../../resources
//    next to the running executable.
// "" when none is found.
std::string resourcesDir();

// The places resourcesDir() looks at, given by the caller (tests).
struct ResourceSearch {
    std::string setting;           // the setting "resources"
    std::string sourceOverride;    // $PLACETAG_SOURCE_DIR
    std::string executable;        // the running program's path
    std::string installedRelative; // the data folder relative to the program's folder
    std::string configuredSource;  // the source folder recorded at configure time
};
std::string findResourcesDir(const ResourceSearch& search);

// True when name is a plain file name (no "/", "\\", no "." or "..", no NUL,
// not empty): safe to join to a resource folder without leaving it.
bool isPlainResourceName(const std::string& name);

}  // namespace kit

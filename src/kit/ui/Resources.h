#pragma once
// The resources folder (images, localized strings) shipped with the program.

#include <string>

namespace kit {

// The setting "resources" when set; else $PLACETAG_SOURCE_DIR/resources when
// that folder exists; else the first existing ../resources, ../../resources or
// ../../../resources next to the running executable. "" when none is found.
std::string resourcesDir();

// True when name is a plain file name (no "/", "\\", no "." or "..", no NUL,
// not empty): safe to join to a resource folder without leaving it.
bool isPlainResourceName(const std::string& name);

}  // namespace kit

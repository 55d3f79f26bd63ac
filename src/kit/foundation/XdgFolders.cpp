/*
 * Finds each base folder from its environment variable or, failing that, from $HOME, accepting
 * only values that begin with '/'.
 */
#include "kit/foundation/XdgFolders.h"

#include <cstdlib>

namespace kit {

namespace {
// With XDG_CONFIG_HOME unset and HOME=/home/u, config() gives "/home/u/.config";
// XDG_CONFIG_HOME=cfg is ignored because it is relative; if HOME is also unset or relative, the
// result is empty.
std::string folder(const char* variable, const char* underHome) {
    if (const char* set = std::getenv(variable); set && set[0] == '/') return set;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') return std::string(home) + "/" + underHome;
    return "";
}
}  // namespace

std::string XdgFolders::config() { return folder("XDG_CONFIG_HOME", ".config"); }
std::string XdgFolders::data() { return folder("XDG_DATA_HOME", ".local/share"); }
std::string XdgFolders::state() { return folder("XDG_STATE_HOME", ".local/state"); }
std::string XdgFolders::cache() { return folder("XDG_CACHE_HOME", ".cache"); }

}  // namespace kit

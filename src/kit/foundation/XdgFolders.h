#pragma once
// The desktop's base folders for a user's files (the XDG base directory
// rules): each is its variable when that names an absolute path (the rules
// ignore a relative one), else its place under $HOME; "" when neither is
// usable.

#include <string>

namespace kit {

class XdgFolders {
public:
    // $XDG_CONFIG_HOME, else ~/.config.
    static std::string config();
    // $XDG_DATA_HOME, else ~/.local/share.
    static std::string data();
    // $XDG_STATE_HOME, else ~/.local/state.
    static std::string state();
    // $XDG_CACHE_HOME, else ~/.cache.
    static std::string cache();
};

}  // namespace kit

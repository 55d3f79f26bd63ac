// The placetag process entry.
#include <iostream>
#include <string>

#include "kit/foundation/Settings.h"

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << "usage: placetag [--settings FILE]\n"
                         "Settings are read from FILE, $PLACETAG_SETTINGS or\n"
                         "$XDG_CONFIG_HOME/placetag/settings.json.\n";
            return 0;
        }
    }
    std::cout << "placetag: the application's screens are not built yet; "
                 "run scripts/test to exercise what exists.\n";
    return 0;
}

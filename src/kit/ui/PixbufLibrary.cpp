/*
 * Loads gdk-pixbuf through SharedLibrary and binds each function listed in KIT_PIXBUF_FUNCTIONS to
 * its pointer. The && chain stops at the first lookup that fails, and the binder then answers
 * false.
 */
#include "kit/ui/PixbufLibrary.h"

#include "kit/foundation/SharedLibrary.h"

namespace kit {

const PixbufLibrary* PixbufLibrary::get(std::string* error) {
    auto bind = [](SharedLibrary& library, PixbufLibrary& functions, std::string& failure) {
        // Every function, stopping at the first one missing.
#define KIT_PIXBUF_LOOKUP(name) &&library.symbol(#name, functions.name, &failure)
        return true KIT_PIXBUF_FUNCTIONS(KIT_PIXBUF_LOOKUP);
#undef KIT_PIXBUF_LOOKUP
    };
    return SharedLibrary::load<PixbufLibrary>(kSoname, error, bind);
}

}  // namespace kit

#include "kit/display/SdlLibrary.h"

#include "kit/foundation/SharedLibrary.h"

namespace kit {

const SdlLibrary* SdlLibrary::get(std::string* error) {
    static std::string failure;
    // Made once and kept for the process like the library.
    static const SdlLibrary* const loaded = []() -> const SdlLibrary* {
        static SharedLibrary library;
        static SdlLibrary functions;
        if (!library.open(kSoname, &failure)) return nullptr;
#define KIT_SDL_LOOKUP(name) \
    if (!library.symbol(#name, functions.name, &failure)) return nullptr;
        KIT_SDL_FUNCTIONS(KIT_SDL_LOOKUP)
#undef KIT_SDL_LOOKUP
        return &functions;
    }();
    if (!loaded && error) *error = failure;
    return loaded;
}

}  // namespace kit

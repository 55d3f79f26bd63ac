#include "kit/display/SdlLibrary.h"

#include "kit/foundation/SharedLibrary.h"

namespace kit {

const SdlLibrary* SdlLibrary::get(std::string* error) {
    auto bind = [](SharedLibrary& library, SdlLibrary& functions, std::string& failure) {
        // Every function, stopping at the first one missing.
#define KIT_SDL_LOOKUP(name) &&library.symbol(#name, functions.name, &failure)
        return true KIT_SDL_FUNCTIONS(KIT_SDL_LOOKUP);
#undef KIT_SDL_LOOKUP
    };
    return SharedLibrary::load<SdlLibrary>(kSoname, error, bind);
}

}  // namespace kit

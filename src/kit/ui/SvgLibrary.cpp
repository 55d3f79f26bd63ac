#include "kit/ui/SvgLibrary.h"

#include "kit/foundation/SharedLibrary.h"

namespace kit {

const SvgLibrary* SvgLibrary::get(std::string* error) {
    auto bind = [](SharedLibrary& library, SvgLibrary& functions, std::string& failure) {
        // Every function, stopping at the first one missing.
#define KIT_SVG_LOOKUP(name) &&library.symbol(#name, functions.name, &failure)
        return true KIT_SVG_FUNCTIONS(KIT_SVG_LOOKUP);
#undef KIT_SVG_LOOKUP
    };
    return SharedLibrary::load<SvgLibrary>(kSoname, error, bind);
}

}  // namespace kit

#include "kit/ui/SvgLibrary.h"

#include "kit/foundation/SharedLibrary.h"

namespace kit {

const SvgLibrary* SvgLibrary::get(std::string* error) {
    static std::string failure;
    // Made once, thread-safely, and kept for the process like the library.
    static const SvgLibrary* const loaded = []() -> const SvgLibrary* {
        static SharedLibrary library;
        static SvgLibrary functions;
        if (!library.open(kSoname, &failure)) return nullptr;
#define KIT_SVG_LOOKUP(name) \
    if (!library.symbol(#name, functions.name, &failure)) return nullptr;
        KIT_SVG_FUNCTIONS(KIT_SVG_LOOKUP)
#undef KIT_SVG_LOOKUP
        return &functions;
    }();
    if (!loaded && error) *error = failure;
    return loaded;
}

}  // namespace kit

#include "kit/foundation/UUID.h"

#include <algorithm>

#include <glib.h>

namespace kit {

std::string UUID::make() {
    gchar* text = g_uuid_string_random();
    std::string out(text);
    g_free(text);
    std::transform(out.begin(), out.end(), out.begin(), [](char c) { return g_ascii_toupper(c); });
    return out;
}

bool UUID::isWellFormed(std::string_view text, bool anyCase) {
    // GLib reads a C string: a text holding a NUL is no UUID.
    if (text.size() != 36 || text.find('\0') != std::string_view::npos) return false;
    if (!anyCase && std::any_of(text.begin(), text.end(), [](char c) { return g_ascii_islower(c); })) return false;
    return g_uuid_string_is_valid(std::string(text).c_str());
}

}  // namespace kit

#include "kit/ui/Font.h"

#include <map>
#include <tuple>
#include <utility>

#include "kit/ui/TextLayout.h"

namespace kit {

double Font::lineHeight() const {
    // One line of the layout: ascent plus descent of the font as pango sets it.
    static thread_local std::map<std::tuple<double, bool, std::string>, double> cache;
    auto key = std::make_tuple(pointSize, bold, name);
    auto found = cache.find(key);
    if (found != cache.end()) return found->second;
    TextLayoutOptions options;
    options.font = *this;
    LayoutPtr layout = makeTextLayout(measureContext(), "Ag", options);
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    double height = static_cast<double>(logical.height) / PANGO_SCALE;
    cache.emplace(key, height);
    return height;
}

}  // namespace kit

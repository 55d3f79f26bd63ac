#include "kit/render/Renderer.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kit/foundation/Log.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "kit/ui/TextMeasure.h"
#include "kit/ui/View.h"
#include "kit/ui/Window.h"

namespace kit {

namespace {

// The platform's default tint (system blue).
const Color kDefaultTint = Color::rgba(0.0f, 122 / 255.0f, 1.0f);

Color effectiveTint(const View& view) {
    for (const View* v = &view; v; v = v->superview()) {
        if (auto tint = v->tintColor()) return *tint;
    }
    return kDefaultTint;
}

ImageFit fitFor(ContentMode mode) {
    switch (mode) {
        case ContentMode::ScaleToFill:
        case ContentMode::Redraw: return ImageFit::ScaleToFill;
        case ContentMode::ScaleAspectFit: return ImageFit::AspectFit;
        case ContentMode::ScaleAspectFill: return ImageFit::AspectFill;
        case ContentMode::Center: return ImageFit::Center;
        case ContentMode::Top: return ImageFit::Top;
        case ContentMode::Bottom: return ImageFit::Bottom;
        case ContentMode::Left: return ImageFit::Left;
        case ContentMode::Right: return ImageFit::Right;
    }
    return ImageFit::ScaleToFill;
}

TextTruncation truncationFor(LineBreakMode mode) {
    switch (mode) {
        case LineBreakMode::TruncateHead: return TextTruncation::Head;
        case LineBreakMode::TruncateMiddle: return TextTruncation::Middle;
        case LineBreakMode::TruncateTail: return TextTruncation::Tail;
        default: return TextTruncation::Clip;
    }
}

// Whether an image is drawn as a template (its alpha filled with the tint).
bool drawsAsTemplate(const Image& image, const View& view) {
    if (image.renderingMode() == RenderingMode::AlwaysTemplate) return true;
    if (image.renderingMode() == RenderingMode::AlwaysOriginal) return false;
    // Automatic: images of system buttons are templates.
    if (auto* button = dynamic_cast<const Button*>(view.superview())) {
        return button->buttonType() == ButtonType::System;
    }
    return false;
}

void drawLabel(cairo_t* cr, const Label& label) {
    const std::string* text = nullptr;
    PangoAttrList* attrs = nullptr;
    if (label.attributedText()) {
        text = &label.attributedText()->string();
        attrs = Painter::attributesFor(*label.attributedText());
    } else if (label.text()) {
        text = &*label.text();
    }
    if (text && !text->empty()) {
        TextLayoutOptions options;
        options.font = label.font();
        options.maxLines = label.numberOfLines();
        options.alignment = label.textAlignment();
        options.truncation = truncationFor(label.lineBreakMode());
        Rect bounds(Point{0, 0}, label.bounds().size);
        Painter::text(cr, *text, options, label.textColor(), bounds,
                      VerticalTextPlacement::Center, attrs);
    }
    if (attrs) pango_attr_list_unref(attrs);
}

void drawImageView(cairo_t* cr, const ImageView& view) {
    auto image = view.currentImage();
    if (!image) return;
    Rect bounds(Point{0, 0}, view.bounds().size);
    std::optional<Color> tint;
    if (drawsAsTemplate(*image, view)) tint = effectiveTint(view);
    Painter::image(cr, *image, bounds, fitFor(view.contentMode()), tint);
}

void drawButton(cairo_t* cr, const Button& button) {
    // The background image fills the button, under its image and title.
    if (auto background = button.currentBackgroundImage()) {
        Rect bounds(Point{0, 0}, button.bounds().size);
        std::optional<Color> tint;
        if (background->renderingMode() == RenderingMode::AlwaysTemplate) {
            tint = effectiveTint(button);
        }
        Painter::image(cr, *background, bounds, ImageFit::ScaleToFill, tint);
    }
}

// The bar's background reaches 20 points up behind the status bar: the bar
// tint, or the platform's light grey. A background image for the default
// metrics replaces it (its image view draws it; an empty image leaves the
// bar clear, so views behind the items show through).
void drawNavigationBar(cairo_t* cr, const NavigationBar& bar) {
    if (bar.backgroundImage(BarMetrics::Default)) return;
    Color fill = bar.barTintColor().value_or(Color::white(0.97f));
    Size size = bar.bounds().size;
    Painter::fill(cr, Rect(0, -20, size.width, size.height + 20), fill);
}

// Selection shade and the standard accessory marks.
void drawCell(cairo_t* cr, const TableViewCell& cell) {
    Size size = cell.bounds().size;
    if ((cell.isSelected() || cell.isHighlighted()) &&
        cell.selectionStyle() != TableViewCellSelectionStyle::None) {
        Painter::fill(cr, Rect(Point{0, 0}, size), Color::white(0.85f));
    }
    if (cell.accessoryView()) return;
    double midY = size.height / 2;
    double right = size.width - 15;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (cell.accessoryType()) {
        case TableViewCellAccessoryType::Checkmark:
            cairo_move_to(cr, right - 14, midY);
            cairo_line_to(cr, right - 9, midY + 5);
            cairo_line_to(cr, right, midY - 6);
            cairo_set_line_width(cr, 2);
            Painter::setColor(cr, effectiveTint(cell));
            cairo_stroke(cr);
            break;
        case TableViewCellAccessoryType::DisclosureIndicator:
        case TableViewCellAccessoryType::DetailDisclosureButton:
            cairo_move_to(cr, right - 7, midY - 6.5);
            cairo_line_to(cr, right, midY);
            cairo_line_to(cr, right - 7, midY + 6.5);
            cairo_set_line_width(cr, 2);
            Painter::setColor(cr, Color::rgba(0.78f, 0.78f, 0.8f));
            cairo_stroke(cr);
            break;
        case TableViewCellAccessoryType::None: break;
    }
    cairo_restore(cr);
}

// Single-line separators under the visible rows, 15 points in from the left.
void drawTableSeparators(cairo_t* cr, const TableView& table) {
    if (table.separatorStyle() == TableViewCellSeparatorStyle::None) return;
    Color color = table.separatorColor().value_or(Color::rgba(0.78f, 0.78f, 0.8f));
    for (const IndexPath& path : table.indexPathsForVisibleRows()) {
        Rect row = table.rectForRowAtIndexPath(path);
        if (row.isEmpty()) continue;
        Painter::fill(cr, Rect(row.x() + 15, row.maxY() - 0.5, row.width() - 15, 0.5), color);
    }
}

// The overlay's dimmed background and its dark rounded panel; the indicator,
// icon and texts are its subviews.
void drawHUD(cairo_t* cr, const ProgressHUD& hud) {
    if (hud.dimBackground()) {
        Painter::fill(cr, Rect(Point{0, 0}, hud.bounds().size), Color::black().withAlpha(0.4f));
    }
    Painter::fill(cr, hud.panelFrame(), Color::black().withAlpha(0.8f), 10);
    if (hud.mode() == ProgressHUDMode::Determinate ||
        hud.mode() == ProgressHUDMode::AnnularDeterminate) {
        // A progress ring where the indicator would be.
        Rect panel = hud.panelFrame();
        double cx = panel.midX(), cy = panel.minY() + 20 + 18.5, r = 17;
        cairo_save(cr);
        cairo_set_line_width(cr, 2);
        Painter::setColor(cr, Color::whiteColor().withAlpha(0.2f));
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        cairo_stroke(cr);
        Painter::setColor(cr, Color::whiteColor());
        cairo_arc(cr, cx, cy, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * std::clamp(hud.progress(), 0.0, 1.0));
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// Twelve spokes fading round the centre.
void drawActivityIndicator(cairo_t* cr, const ActivityIndicatorView& spinner) {
    Color color = spinner.color().value_or(
        spinner.style() == ActivityIndicatorViewStyle::Gray ? Color::white(0.5f)
                                                            : Color::whiteColor());
    Size size = spinner.bounds().size;
    double radius = std::min(size.width, size.height) / 2;
    if (radius <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, size.width / 2, size.height / 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, std::max(1.5, radius / 6));
    for (int i = 0; i < 12; ++i) {
        double angle = i * M_PI / 6;
        Painter::setColor(cr, color.withAlpha(color.alpha * static_cast<float>(0.25 + 0.75 * i / 11)));
        cairo_move_to(cr, std::cos(angle) * radius * 0.45, std::sin(angle) * radius * 0.45);
        cairo_line_to(cr, std::cos(angle) * radius * 0.9, std::sin(angle) * radius * 0.9);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

bool inSearchBar(const View& view) {
    for (const View* v = view.superview(); v; v = v->superview()) {
        if (dynamic_cast<const SearchBar*>(v)) return true;
    }
    return false;
}

// The field's frame by border style, a magnifier inside a search bar, then
// its text (bullets when secure) or its placeholder in grey.
void drawTextField(cairo_t* cr, const TextField& field) {
    Rect bounds(Point{0, 0}, field.bounds().size);
    double left = 0, right = 0;
    switch (field.borderStyle()) {
        case TextBorderStyle::RoundedRect:
            Painter::fill(cr, bounds, Color::whiteColor(), 5);
            if (!inSearchBar(field)) Painter::border(cr, bounds, 0.5, Color::white(0.8f), 5);
            left = right = 7;
            break;
        case TextBorderStyle::Line:
            Painter::border(cr, bounds, 1, Color::black());
            left = right = 2;
            break;
        case TextBorderStyle::Bezel:
            Painter::border(cr, bounds, 1, Color::white(0.6f));
            left = right = 4;
            break;
        case TextBorderStyle::None: break;
    }
    if (inSearchBar(field)) {
        double cy = bounds.height() / 2;
        cairo_save(cr);
        cairo_set_line_width(cr, 1.5);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        Painter::setColor(cr, Color::white(0.56f));
        cairo_arc(cr, 13, cy - 1.5, 5, 0, 2 * M_PI);
        cairo_stroke(cr);
        cairo_move_to(cr, 16.5, cy + 2);
        cairo_line_to(cr, 20, cy + 5.5);
        cairo_stroke(cr);
        cairo_restore(cr);
        left = 26;
    }
    Rect textRect = bounds.inset(EdgeInsets{0, left, 0, right});
    TextLayoutOptions options;
    options.font = field.font();
    options.maxLines = 1;
    options.alignment = field.textAlignment();
    if (!field.text().empty()) {
        std::string shown = field.text();
        if (field.isSecureTextEntry()) {
            std::string bullets;
            for (std::size_t i = 0, n = text::utf16Length(shown); i < n; ++i) bullets += "\u2022";
            shown = bullets;
        }
        Painter::text(cr, shown, options, field.textColor(), textRect);
    } else if (field.placeholder() && !field.placeholder()->empty()) {
        Painter::text(cr, *field.placeholder(), options, Color::white(0.7f), textRect);
    }
}

// The bar's background: its image, else its tint, else the platform grey.
void drawSearchBar(cairo_t* cr, const SearchBar& bar) {
    Rect bounds(Point{0, 0}, bar.bounds().size);
    if (auto image = bar.backgroundImage()) {
        Painter::image(cr, *image, bounds, ImageFit::ScaleToFill);
    } else {
        Painter::fill(cr, bounds, bar.barTintColor().value_or(Color::rgba(0.79f, 0.79f, 0.81f)));
    }
}

// What a view draws over its subviews, in its content coordinates.
void drawOverSubviews(cairo_t* cr, const View& view) {
    if (auto* table = dynamic_cast<const TableView*>(&view)) drawTableSeparators(cr, *table);
}

// The view's own content, between its background and its subviews.
void drawContent(cairo_t* cr, const View& view) {
    if (auto* cell = dynamic_cast<const TableViewCell*>(&view)) {
        drawCell(cr, *cell);
    } else if (auto* hud = dynamic_cast<const ProgressHUD*>(&view)) {
        drawHUD(cr, *hud);
    } else if (auto* spinner = dynamic_cast<const ActivityIndicatorView*>(&view)) {
        drawActivityIndicator(cr, *spinner);
    } else if (auto* field = dynamic_cast<const TextField*>(&view)) {
        drawTextField(cr, *field);
    } else if (auto* search = dynamic_cast<const SearchBar*>(&view)) {
        drawSearchBar(cr, *search);
    } else if (auto* bar = dynamic_cast<const NavigationBar*>(&view)) {
        drawNavigationBar(cr, *bar);
    } else if (auto* label = dynamic_cast<const Label*>(&view)) {
        drawLabel(cr, *label);
    } else if (auto* imageView = dynamic_cast<const ImageView*>(&view)) {
        drawImageView(cr, *imageView);
    } else if (auto* button = dynamic_cast<const Button*>(&view)) {
        drawButton(cr, *button);
    }
}

// Draws view in its own coordinates: (0, 0) is its bounds' top-left corner.
void drawLocal(cairo_t* cr, const View& view) {
    Rect bounds(Point{0, 0}, view.bounds().size);
    double radius = view.cornerRadius();
    if (auto background = view.backgroundColor()) Painter::fill(cr, bounds, *background, radius);

    cairo_save(cr);
    if (view.clipsToBounds()) {
        Painter::roundedRect(cr, bounds, radius);
        cairo_clip(cr);
    }
    drawContent(cr, view);
    // Subviews sit in the bounds' coordinate space (a scroll view's offset).
    cairo_translate(cr, -view.bounds().x(), -view.bounds().y());
    for (const auto& sub : view.subviews()) Renderer::drawView(cr, *sub);
    drawOverSubviews(cr, view);
    cairo_restore(cr);

    // The border lies on top of content and subviews, as a layer draws it.
    if (auto border = view.borderColor()) {
        Painter::border(cr, bounds, view.borderWidth(), *border, radius);
    }
}

}  // namespace

namespace {

void drawTree(cairo_t* cr, const View& view, bool evenIfHidden) {
    if ((view.isHidden() && !evenIfHidden) || view.alpha() <= 0.0) return;
    Size size = view.bounds().size;
    Point center = view.center();
    cairo_save(cr);
    // The transform turns about the view's centre.
    cairo_translate(cr, center.x, center.y);
    AffineTransform t = view.transform();
    if (!t.isIdentity()) {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.a, t.b, t.c, t.d, t.tx, t.ty);
        cairo_transform(cr, &m);
    }
    cairo_translate(cr, -size.width / 2, -size.height / 2);
    if (view.alpha() < 1.0) {
        cairo_push_group(cr);
        drawLocal(cr, view);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, view.alpha());
    } else {
        drawLocal(cr, view);
    }
    cairo_restore(cr);
}

}  // namespace

void Renderer::drawView(cairo_t* cr, const View& view) { drawTree(cr, view, false); }

Pixels Renderer::toPixels(cairo_surface_t* surface) {
    Pixels pixels;
    if (!surface || cairo_surface_get_type(surface) != CAIRO_SURFACE_TYPE_IMAGE) return pixels;
    cairo_surface_flush(surface);
    pixels.width = cairo_image_surface_get_width(surface);
    pixels.height = cairo_image_surface_get_height(surface);
    pixels.stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    if (data) {
        pixels.data.assign(data, data + static_cast<std::size_t>(pixels.stride) * pixels.height);
    }
    return pixels;
}

namespace {

bool writeSurface(cairo_surface_t* surface, const std::string& path);

SurfacePtr newSurface(Size size, double scale) {
    int w = std::max(1, static_cast<int>(std::ceil(size.width * scale - 1e-6)));
    int h = std::max(1, static_cast<int>(std::ceil(size.height * scale - 1e-6)));
    return SurfacePtr(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
}

}  // namespace

namespace {

// The status bar: 20 points over the top of the window, transparent, its
// texts dark (default) or white (light content).
void drawStatusBar(cairo_t* cr, double width) {
    const Application& app = Application::shared();
    if (app.isStatusBarHidden()) return;
    Color ink = app.statusBarStyle() == StatusBarStyle::LightContent ? Color::whiteColor()
                                                                      : Color::black();
    cairo_save(cr);
    // Signal strength: five dots.
    for (int i = 0; i < 5; ++i) {
        cairo_arc(cr, 7.5 + i * 6.5, 10, 2.5, 0, 2 * M_PI);
        Painter::setColor(cr, ink);
        cairo_fill(cr);
    }
    TextLayoutOptions options;
    options.font = Font::boldSystemFont(12);
    options.alignment = TextAlignment::Center;
    Painter::text(cr, "9:41", options, ink, Rect(0, 0, width, 20));
    // Battery: outline, charge and cap.
    Rect battery(width - 32, 6, 24, 11);
    Painter::border(cr, battery, 1, ink, 2.5);
    Painter::fill(cr, battery.inset(EdgeInsets{2, 2, 2, 2}), ink, 1);
    Painter::fill(cr, Rect(battery.maxX() + 0.5, 9.5, 1.5, 4), ink, 0.5);
    cairo_restore(cr);
}

constexpr double kAlertWidth = 270;
constexpr double kAlertButtonHeight = 44;

// The topmost alert: the window dimmed, a centred panel with the title, the
// message and the buttons (two side by side, otherwise one under another).
void drawAlert(cairo_t* cr, const AlertView& alert, Size window) {
    Painter::fill(cr, Rect(Point{0, 0}, window), Color::black().withAlpha(0.4f));

    const double inner = kAlertWidth - 32;
    TextLayoutOptions titleOptions;
    titleOptions.font = Font::boldSystemFont(17);
    titleOptions.alignment = TextAlignment::Center;
    titleOptions.maxWidth = inner;
    TextLayoutOptions messageOptions = titleOptions;
    messageOptions.font = Font::systemFont(13);

    std::string title = alert.title().value_or("");
    std::string message = alert.message().value_or("");
    Size titleSize = TextMeasure::measure(title, titleOptions.font, inner);
    Size messageSize = TextMeasure::measure(message, messageOptions.font, inner);
    double textHeight = 20 + titleSize.height + (title.empty() || message.empty() ? 0 : 4) +
                        messageSize.height + 20;

    const auto& buttons = alert.buttonTitles();
    bool sideBySide = buttons.size() == 2;
    std::size_t rows = buttons.empty() ? 0 : (sideBySide ? 1 : buttons.size());
    double height = textHeight + static_cast<double>(rows) * kAlertButtonHeight;
    // A panel taller than the window keeps its top on screen.
    double top = std::max(20.0, (window.height - height) / 2);
    Rect panel((window.width - kAlertWidth) / 2, top, kAlertWidth, height);
    Painter::fill(cr, panel, Color::white(0.97f), 12);

    double y = panel.y() + 20;
    if (!title.empty()) {
        Painter::text(cr, title, titleOptions, Color::black(),
                      Rect(panel.x() + 16, y, inner, titleSize.height), VerticalTextPlacement::Top);
        y += titleSize.height + (message.empty() ? 0 : 4);
    }
    if (!message.empty()) {
        Painter::text(cr, message, messageOptions, Color::black(),
                      Rect(panel.x() + 16, y, inner, messageSize.height),
                      VerticalTextPlacement::Top);
    }

    Color separator = Color::white(0.8f);
    TextLayoutOptions buttonOptions;
    buttonOptions.font = Font::systemFont(17);
    buttonOptions.alignment = TextAlignment::Center;
    buttonOptions.maxLines = 1;
    double buttonsTop = panel.y() + textHeight;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        Rect cell = sideBySide
                        ? Rect(panel.x() + static_cast<double>(i) * kAlertWidth / 2, buttonsTop,
                               kAlertWidth / 2, kAlertButtonHeight)
                        : Rect(panel.x(), buttonsTop + static_cast<double>(i) * kAlertButtonHeight,
                               kAlertWidth, kAlertButtonHeight);
        Painter::fill(cr, Rect(cell.x(), cell.y(), cell.width(), 0.5), separator);
        if (sideBySide && i == 1) Painter::fill(cr, Rect(cell.x(), cell.y(), 0.5, cell.height()), separator);
        TextLayoutOptions options = buttonOptions;
        // The cancel button's title is bold.
        if (static_cast<int>(i) == alert.cancelButtonIndex()) options.font = Font::boldSystemFont(17);
        Painter::text(cr, buttons[i], options, kDefaultTint, cell.inset(EdgeInsets{0, 8, 0, 8}));
    }
}

}  // namespace

SurfacePtr Renderer::renderWindowSurface(Window& window, double scale) {
    window.prepareForDisplay();
    Size size = window.bounds().size;
    SurfacePtr surface = newSurface(size, scale);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    // What lies under the window's views is black, as on the device.
    Painter::fill(cr, Rect(Point{0, 0}, size), Color::black());
    cairo_save(cr);
    cairo_translate(cr, size.width / 2 - window.center().x, size.height / 2 - window.center().y);
    // A window not shown yet is drawn all the same: the snapshot shows its tree.
    drawTree(cr, window, true);
    cairo_restore(cr);
    drawStatusBar(cr, size.width);
    if (auto alert = AlertView::topAlert()) drawAlert(cr, *alert, size);
    cairo_destroy(cr);
    return surface;
}

Pixels Renderer::renderWindow(Window& window, double scale) {
    SurfacePtr surface = renderWindowSurface(window, scale);
    return toPixels(surface.get());
}

bool Snapshot::writePNG(Window& window, const std::string& path, double scale) {
    SurfacePtr surface = Renderer::renderWindowSurface(window, scale);
    return writeSurface(surface.get(), path);
}

namespace {

SurfacePtr renderViewSurface(View& view, double scale) {
    view.layoutIfNeeded();
    Size size = view.bounds().size;
    SurfacePtr surface = newSurface(size, scale);
    cairo_t* cr = cairo_create(surface.get());
    cairo_scale(cr, scale, scale);
    // Drawn at its own origin, whatever its place in a superview.
    cairo_translate(cr, size.width / 2 - view.center().x, size.height / 2 - view.center().y);
    Renderer::drawView(cr, view);
    cairo_destroy(cr);
    return surface;
}

bool writeSurface(cairo_surface_t* surface, const std::string& path) {
    cairo_status_t status = cairo_surface_write_to_png(surface, path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        Log::line("Snapshot: cannot write " + path + ": " + cairo_status_to_string(status));
        return false;
    }
    return true;
}

}  // namespace

Pixels Renderer::renderView(View& view, double scale) {
    SurfacePtr surface = renderViewSurface(view, scale);
    return toPixels(surface.get());
}

bool Snapshot::writeViewPNG(View& view, const std::string& path, double scale) {
    SurfacePtr surface = renderViewSurface(view, scale);
    return writeSurface(surface.get(), path);
}

}  // namespace kit

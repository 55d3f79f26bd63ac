/*
 * Draws each kit view's own content with cairo, chosen by the view's dynamic type in
 * ViewContent::draw. Only the first matching type in that chain draws, so the order of the checks
 * decides what a view belonging to more than one listed type shows. The helpers only read view
 * state. A colour left unset falls back to a platform default, and the tint is resolved by walking
 * up the superview chain. Tables alone also draw something over their subviews, their row
 * separators.
 */
#include "kit/render/ViewContent.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "kit/render/Painter.h"
#include "kit/ui/ActivityIndicatorView.h"
#include "kit/ui/Button.h"
#include "kit/ui/ImageView.h"
#include "kit/ui/Label.h"
#include "kit/ui/NavigationBar.h"
#include "kit/ui/ProgressHUD.h"
#include "kit/ui/SearchBar.h"
#include "kit/ui/TableView.h"
#include "kit/ui/TableViewCell.h"
#include "kit/ui/TextField.h"
#include "kit/ui/View.h"

namespace kit {

namespace {

// The platform's default tint (system blue).
const Color kDefaultTint = Color::rgba(0.0f, 122 / 255.0f, 1.0f);

// Checks the view itself first, then each superview; the first set tintColor wins, and a chain
// with none set gives system blue.
Color effectiveTint(const View& view) {
    for (const View* v = &view; v; v = v->superview()) {
        if (auto tint = v->tintColor()) return *tint;
    }
    return kDefaultTint;
}

// Redraw stretches like ScaleToFill. The return after the switch covers a value outside the listed
// modes.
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

// Every mode that is not a truncation, such as the wrapping ones, maps to clipping.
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
    // The explicit rendering modes decide by themselves; under Automatic only the direct superview
    // is checked, so an image view nested deeper inside a system button is drawn in its original
    // colours.
    if (image.renderingMode() == RenderingMode::AlwaysTemplate) return true;
    if (image.renderingMode() == RenderingMode::AlwaysOriginal) return false;
    // Automatic: images of system buttons are templates.
    if (auto* button = dynamic_cast<const Button*>(view.superview())) {
        return button->buttonType() == ButtonType::System;
    }
    return false;
}

void drawLabel(cairo_t* cr, const Label& label) {
    // Attributed text, when set, is drawn instead of the plain text.
    const std::string* text = nullptr;
    PangoAttrList* attrs = nullptr;
    if (label.attributedText()) {
        text = &label.attributedText()->string();
        // The list is released at the end of this function, even when the string is empty and
        // nothing is drawn.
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
        if (label.attributedText()) options.lineSpacing = label.attributedText()->lineSpacing();
        // The text is laid out in the label's bounds from (0, 0) and centred vertically.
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
    // A template image is painted in the resolved tint; otherwise tint stays empty and the image
    // keeps its own colours.
    if (drawsAsTemplate(*image, view)) tint = effectiveTint(view);
    Painter::image(cr, *image, bounds, fitFor(view.contentMode()), tint);
}

void drawButton(cairo_t* cr, const Button& button) {
    // The background image fills the button, under its image and title.
    if (auto background = button.currentBackgroundImage()) {
        Rect bounds(Point{0, 0}, button.bounds().size);
        std::optional<Color> tint;
        // Only AlwaysTemplate tints a background image; Automatic is drawn in its original colours
        // here, unlike an image view's image.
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
    // With a default-metrics background image set, nothing is filled here.
    if (bar.backgroundImage(BarMetrics::Default)) return;
    Color fill = bar.barTintColor().value_or(Color::white(0.97f));
    Size size = bar.bounds().size;
    // For a 44-point bar the fill runs from y -20 with a height of 64, reaching behind the status
    // bar above the bar's own bounds.
    Painter::fill(cr, Rect(0, -20, size.width, size.height + 20), fill);
}

// Selection shade and the standard accessory marks.
void drawCell(cairo_t* cr, const TableViewCell& cell) {
    Size size = cell.bounds().size;
    double shade = cell.selectionShade();
    // The shade's alpha follows selectionShade: at 0.5 the cell is covered with 85% white at half
    // opacity. Style None draws no shade at any value.
    if (shade > 0 && cell.selectionStyle() != TableViewCellSelectionStyle::None) {
        Painter::fill(cr, Rect(Point{0, 0}, size), Color::white(0.85f).withAlpha(static_cast<float>(shade)));
    }
    // A custom accessory view replaces the standard marks; the return comes before cairo_save, so
    // no save is left unbalanced.
    if (cell.accessoryView()) return;
    double midY = size.height / 2;
    // Both marks end 15 points in from the cell's right edge.
    double right = size.width - 15;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    switch (cell.accessoryType()) {
        case TableViewCellAccessoryType::Checkmark:
            // Checkmark: down 5 points over 5 to the right, then up 11 over 9 to the end point,
            // stroked in the tint.
            cairo_move_to(cr, right - 14, midY);
            cairo_line_to(cr, right - 9, midY + 5);
            cairo_line_to(cr, right, midY - 6);
            cairo_set_line_width(cr, 2);
            Painter::setColor(cr, effectiveTint(cell));
            cairo_stroke(cr);
            break;
        case TableViewCellAccessoryType::DisclosureIndicator:
        case TableViewCellAccessoryType::DetailDisclosureButton:
            // The detail disclosure type draws the same grey chevron, 7 points wide and 13 high,
            // as the disclosure indicator.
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
    // Only visible rows get a line; an empty row rect is skipped. Each line is half a point high,
    // inside the row's bottom edge, running from 15 points in to the row's right edge.
    for (const IndexPath& path : table.indexPathsForVisibleRows()) {
        Rect row = table.rectForRowAtIndexPath(path);
        if (row.isEmpty()) continue;
        Painter::fill(cr, Rect(row.x() + 15, row.maxY() - 0.5, row.width() - 15, 0.5), color);
    }
}

// The overlay's dimmed background and its dark rounded panel; the indicator,
// icon and texts are its subviews.
void drawHUD(cairo_t* cr, const ProgressHUD& hud) {
    // The dimming fills the whole overlay, behind the panel.
    if (hud.dimBackground()) {
        Painter::fill(cr, Rect(Point{0, 0}, hud.bounds().size), Color::black().withAlpha(0.4f));
    }
    Painter::fill(cr, hud.panelFrame(), Color::black().withAlpha(0.8f), 10);
    if (hud.mode() == ProgressHUDMode::Determinate ||
        hud.mode() == ProgressHUDMode::AnnularDeterminate) {
        // A progress ring where the indicator would be.
        Rect panel = hud.panelFrame();
        // The ring's centre sits 38.5 points below the panel's top with a radius of 17, so it
        // stays inside the panel.
        double cx = panel.midX(), cy = panel.minY() + 20 + 18.5, r = 17;
        cairo_save(cr);
        cairo_set_line_width(cr, 2);
        Painter::setColor(cr, Color::whiteColor().withAlpha(0.2f));
        cairo_arc(cr, cx, cy, r, 0, 2 * M_PI);
        cairo_stroke(cr);
        Painter::setColor(cr, Color::whiteColor());
        // Starts at twelve o'clock and runs clockwise, as cairo's y axis points down; progress is
        // clamped to 0 through 1, so 0.25 ends at three o'clock and 1.5 draws the full circle.
        cairo_arc(cr, cx, cy, r, -M_PI / 2, -M_PI / 2 + 2 * M_PI * std::clamp(hud.progress(), 0.0, 1.0));
        cairo_stroke(cr);
        cairo_restore(cr);
    }
}

// Twelve spokes fading round the centre.
void drawActivityIndicator(cairo_t* cr, const ActivityIndicatorView& spinner) {
    // A set colour overrides the style; Gray draws mid grey, and both white styles draw white.
    Color color = spinner.color().value_or(
        spinner.style() == ActivityIndicatorViewStyle::Gray ? Color::white(0.5f)
                                                            : Color::whiteColor());
    Size size = spinner.bounds().size;
    double radius = std::min(size.width, size.height) / 2;
    // A zero-sized spinner draws nothing.
    if (radius <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, size.width / 2, size.height / 2);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Line width is a sixth of the radius but never under 1.5: the 37-point large style gives a
    // radius of 18.5 and a width of about 3.1.
    cairo_set_line_width(cr, std::max(1.5, radius / 6));
    for (int i = 0; i < 12; ++i) {
        double angle = i * M_PI / 6;
        // Opacity rises from 0.25 for spoke 0 to 1.0 for spoke 11, times the colour's own alpha;
        // spoke 0 points right and each next spoke is 30 degrees further clockwise.
        Painter::setColor(cr, color.withAlpha(color.alpha * static_cast<float>(0.25 + 0.75 * i / 11)));
        // Each spoke runs from 45% to 90% of the radius.
        cairo_move_to(cr, std::cos(angle) * radius * 0.45, std::sin(angle) * radius * 0.45);
        cairo_line_to(cr, std::cos(angle) * radius * 0.9, std::sin(angle) * radius * 0.9);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

bool inSearchBar(const View& view) {
    // The search starts at the superview, so a SearchBar itself is not counted; any ancestor
    // counts, not only the direct parent.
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
            // Inside a search bar the rounded field has no hairline border, only the white fill.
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
    // The magnifier is drawn for any border style, and its left padding of 26 replaces the one the
    // border style set.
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
            // One bullet for each unit counted by text::utf16Length, whatever the characters are.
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
        // The image is stretched over the whole bar and covers any tint.
        Painter::image(cr, *image, bounds, ImageFit::ScaleToFill);
    } else {
        Painter::fill(cr, bounds, bar.barTintColor().value_or(Color::rgba(0.79f, 0.79f, 0.81f)));
    }
}

}  // namespace

void ViewContent::drawOverSubviews(cairo_t* cr, const View& view) {
    // Called after the subviews, so the separators lie over the cells' backgrounds.
    if (auto* table = dynamic_cast<const TableView*>(&view)) drawTableSeparators(cr, *table);
}

// Types not listed here draw nothing of their own.
void ViewContent::draw(cairo_t* cr, const View& view) {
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

}  // namespace kit

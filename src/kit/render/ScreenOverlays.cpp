/*
 * Draws the system's overlays over a window with cairo: the status bar and the alert with its
 * dimmed backdrop. layoutAlert measures the title and message at the panel's inner width, stacks
 * them with margins, adds the button rows and centres the panel in the window. drawAlert and
 * alertPanelFrame both get their geometry from layoutAlert, so the frame reported for an alert is
 * the one drawn. drawStatusBar reads Application::shared() on every call for whether the bar shows
 * and in which style. No state is kept between calls.
 */
#include "kit/render/ScreenOverlays.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "kit/render/Painter.h"
#include "kit/ui/AlertView.h"
#include "kit/ui/Application.h"
#include "kit/ui/TextMeasure.h"

namespace kit {

namespace {

// Button title colour, the same blue as the default tint in ViewContent.
const Color kButtonText = Color::rgba(0.0f, 122 / 255.0f, 1.0f);
// Fixed panel width in points; the panel's height comes from its text and buttons.
constexpr double kAlertWidth = 270;
// Height of each button row, and of the single row when two buttons sit side by side.
constexpr double kAlertButtonHeight = 44;
// Space on each side between the panel edge and the text: the text is laid out in 270 - 2 * 16 =
// 238 points.
constexpr double kAlertTextInset = 16;
// Space above the title and below the message, both counted in textHeight.
constexpr double kAlertTextMargin = 20;

// How an alert's panel is laid out.
struct AlertLayout {
    // In window coordinates.
    Rect panel;
    Size titleSize;
    Size messageSize;
    double textHeight = 0;  // above the buttons
    // True only for exactly two buttons, which then share one row.
    bool sideBySide = false;
};

// Its maxWidth equals the width layoutAlert measures at, so the drawn text wraps to the measured
// heights.
TextLayoutOptions alertText(Font font) {
    TextLayoutOptions options;
    options.font = font;
    options.alignment = TextAlignment::Center;
    options.maxWidth = kAlertWidth - 2 * kAlertTextInset;
    return options;
}

AlertLayout layoutAlert(const AlertView& alert, Size window) {
    AlertLayout l;
    const double inner = kAlertWidth - 2 * kAlertTextInset;
    std::string title = alert.title().value_or("");
    std::string message = alert.message().value_or("");
    l.titleSize = TextMeasure::measure(title, Font::boldSystemFont(17), inner);
    l.messageSize = TextMeasure::measure(message, Font::systemFont(13), inner);
    // The 4-point gap is added only when both texts are non-empty. For example, a title 22 high
    // and a message 16 high give 20 + 22 + 4 + 16 + 20 = 82.
    l.textHeight = kAlertTextMargin + l.titleSize.height +
                   (title.empty() || message.empty() ? 0 : 4) + l.messageSize.height +
                   kAlertTextMargin;
    const auto& buttons = alert.buttonTitles();
    l.sideBySide = buttons.size() == 2;
    // No buttons give no row, two give one row, any other count gives one row per button: three
    // buttons under an 82-point text block make the panel 82 + 3 * 44 = 214 high.
    std::size_t rows = buttons.empty() ? 0 : (l.sideBySide ? 1 : buttons.size());
    double height = l.textHeight + static_cast<double>(rows) * kAlertButtonHeight;
    // A panel taller than the window keeps its top under the status bar.
    double top = std::max(20.0, (window.height - height) / 2);
    // Centred across the width: in a 320-point window the panel's x is (320 - 270) / 2 = 25.
    l.panel = Rect((window.width - kAlertWidth) / 2, top, kAlertWidth, height);
    return l;
}

}  // namespace

void ScreenOverlays::drawStatusBar(cairo_t* cr, double width) {
    const Application& app = Application::shared();
    // Returns before cairo_save, so a hidden bar leaves the context untouched.
    if (app.isStatusBarHidden()) return;
    Color ink = app.statusBarStyle() == StatusBarStyle::LightContent ? Color::whiteColor()
                                                                      : Color::black();
    cairo_save(cr);
    // Signal strength: five dots.
    Painter::setColor(cr, ink);
    // All five circles go into one path and are filled once; cairo_new_sub_path keeps a line from
    // joining one arc to the next. Centres run from x 7.5 to 33.5 in 6.5-point steps at y 10.
    for (int i = 0; i < 5; ++i) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, 7.5 + i * 6.5, 10, 2.5, 0, 2 * M_PI);
    }
    cairo_fill(cr);
    TextLayoutOptions options;
    options.font = Font::boldSystemFont(12);
    options.alignment = TextAlignment::Center;
    // The time is centred across the window's whole width in the 20-point strip.
    Painter::text(cr, "9:41", options, ink, Rect(0, 0, width, 20));
    // Battery: outline, charge and cap.
    Rect battery(width - 32, 6, 24, 11);
    Painter::border(cr, battery, 1, ink, 2.5);
    // The charge is the outline inset by 2 on every side: 20 by 7.
    Painter::fill(cr, battery.inset(EdgeInsets{2, 2, 2, 2}), ink, 1);
    // The cap starts half a point past the outline's right edge.
    Painter::fill(cr, Rect(battery.maxX() + 0.5, 9.5, 1.5, 4), ink, 0.5);
    // Restores the source colour and path state set above, so later drawing is unaffected.
    cairo_restore(cr);
}

Rect ScreenOverlays::alertPanelFrame(const AlertView& alert, Size window) {
    return layoutAlert(alert, window).panel;
}

void ScreenOverlays::drawAlert(cairo_t* cr, const AlertView& alert, Size window) {
    // The dimming covers the whole window and is drawn first, so the panel sits on top of it.
    Painter::fill(cr, Rect(Point{0, 0}, window), Color::black().withAlpha(0.4f));
    AlertLayout l = layoutAlert(alert, window);
    const Rect& panel = l.panel;
    Painter::fill(cr, panel, Color::white(0.97f), 12);

    const double inner = kAlertWidth - 2 * kAlertTextInset;
    double y = panel.y() + kAlertTextMargin;
    if (alert.title() && !alert.title()->empty()) {
        Painter::text(cr, *alert.title(), alertText(Font::boldSystemFont(17)), Color::black(),
                      Rect(panel.x() + kAlertTextInset, y, inner, l.titleSize.height),
                      VerticalTextPlacement::Top);
        y += l.titleSize.height + (l.messageSize.height > 0 ? 4 : 0);
    }
    if (alert.message() && !alert.message()->empty()) {
        Painter::text(cr, *alert.message(), alertText(Font::systemFont(13)), Color::black(),
                      Rect(panel.x() + kAlertTextInset, y, inner, l.messageSize.height),
                      VerticalTextPlacement::Top);
    }

    const Color separator = Color::white(0.8f);
    const auto& buttons = alert.buttonTitles();
    // Buttons start right under the text block, at the same offset layoutAlert used for the panel
    // height.
    double buttonsTop = panel.y() + l.textHeight;
    for (std::size_t i = 0; i < buttons.size(); ++i) {
        double index = static_cast<double>(i);
        // Side by side, the two cells are 135 points wide at x offsets 0 and 135; stacked, each
        // cell spans the panel and moves down 44 points per index.
        Rect cell = l.sideBySide ? Rect(panel.x() + index * kAlertWidth / 2, buttonsTop,
                                        kAlertWidth / 2, kAlertButtonHeight)
                                 : Rect(panel.x(), buttonsTop + index * kAlertButtonHeight,
                                        kAlertWidth, kAlertButtonHeight);
        // A hairline along the top of each cell parts it from the text or from the cell above.
        Painter::fill(cr, Rect(cell.x(), cell.y(), cell.width(), 0.5), separator);
        // The second of a side-by-side pair gets a vertical hairline on its left edge between the
        // two buttons.
        if (l.sideBySide && i == 1) {
            Painter::fill(cr, Rect(cell.x(), cell.y(), 0.5, cell.height()), separator);
        }
        // The cancel button's title is bold.
        bool cancel = static_cast<int>(i) == alert.cancelButtonIndex();
        TextLayoutOptions options;
        options.font = cancel ? Font::boldSystemFont(17) : Font::systemFont(17);
        options.alignment = TextAlignment::Center;
        options.maxLines = 1;
        // The title stays on one line, 8 points in from each side of its cell.
        Painter::text(cr, buttons[i], options, kButtonText, cell.inset(EdgeInsets{0, 8, 0, 8}));
    }
}

}  // namespace kit

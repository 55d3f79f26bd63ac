#pragma once
// PNG snapshots of a window or of any view tree, drawn by the renderer: for
// looking at screens while building them and for tests that catch layout
// faults.

#include <string>

namespace kit {

class View;
class Window;

class Snapshot {
public:
    // Writes a PNG of the window (status bar and alert included) at scale
    // pixels per point; false, with a log line, when it cannot be written.
    static bool writePNG(Window& window, const std::string& path, double scale = 2.0);
    // Writes a PNG of a view and its subviews at its own size.
    static bool writeViewPNG(View& view, const std::string& path, double scale = 2.0);
};

}  // namespace kit

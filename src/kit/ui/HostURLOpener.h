#pragma once
// Opens a URL with the desktop's own handler: xdg-open, started with
// posix_spawnp and an argument vector (never through a shell), the URL as
// its one argument. Only printable ASCII without blanks is handed over (an
// address that needs escaping must be escaped first), and never a text
// that could read as an option. Which URLs may be opened at all is the
// Application's decision (Application.h); this class only starts the
// program.
//
// The child is waited for on a thread of its own; done (when given) runs
// on the main run loop with the program's exit status (-1 when it could
// not be started or ended by a signal).

#include <functional>
#include <string>

namespace kit {

class HostURLOpener {
public:
    using Done = std::function<void(int status)>;

    // False (with a log line) when the URL is refused or the program could
    // not be started; then done does not run.
    static bool open(const std::string& url, Done done = {});
    // Whether the text may be handed to the program.
    static bool isAcceptable(const std::string& url);

    // The program started (default "xdg-open", looked up in PATH); tests
    // put a recording program in its place. An empty text restores it.
    static void setProgram(std::string program);
    static std::string program();
};

}  // namespace kit

#pragma once
// A session that ends stops the panel the ordinary way, so what it holds is let go.

namespace vessik::platform {

// From now on SIGTERM, SIGHUP and SIGINT make the application's event loop
// return 0 (through a pipe the handler writes to: a handler may do no more),
// and end any loop that runs before it, such as a start-up failure's message
// box; SIGHUP and SIGINT only where they were not ignored (nohup).
// Windows ends a session through Qt, which sends aboutToQuit; the message box
// sees to the end of a session itself. Needs the application object.
void quit_on_termination();

}  // namespace vessik::platform

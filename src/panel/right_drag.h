#pragma once
// A line dragged with the right button moves it: press on a line, move past the
// system's drag distance, and a mark shows where it will go; the release puts it
// there, Escape gives up. A press released without moving opens the line's menu.

class QEvent;

namespace vessik {

class KeyLine;

// Answers the right button's press, the moves while it is held and its release,
// for the line's label. Returns whether the event was one of those.
bool right_drag(KeyLine* line, QEvent* e);

}  // namespace vessik

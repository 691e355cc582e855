#pragma once
// The wheel and a touchpad's two-finger scroll over the panel move the column.

class QWidget;

namespace vessik {

// From now on the wheel over panel moves its column by the system's lines per
// notch, no further than either end. Keyboard focus stays on its line: when that
// line leaves sight, the next key brings it back and acts on it.
void follow_the_wheel(QWidget& panel);

}  // namespace vessik

#pragma once

class QEvent;

namespace vessik {

// What an event asks of an entry label. Each label answers its own events, so
// a row costs no filter object and no bound callables beside the label itself.
enum class LabelAction { none, left_press, middle_press, right_press, enter, leave };

LabelAction label_action(const QEvent* event);

}  // namespace vessik

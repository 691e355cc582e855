/*
 * Sorts a label's mouse and hover events into the actions a line can react to, reading the event
 * without accepting or changing it.
 */
#include "panel/label_events.h"

#include <QEvent>
#include <QMouseEvent>

namespace vessik {

LabelAction label_action(const QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:  // the second press of a double press is a press too
        // The cast relies on Qt delivering both types above as QMouseEvent, so any case added to
        // this group must be one too.
        switch (static_cast<const QMouseEvent*>(event)->button()) {
        case Qt::LeftButton: return LabelAction::left_press;
        case Qt::MiddleButton: return LabelAction::middle_press;
        case Qt::RightButton: return LabelAction::right_press;
        default: return LabelAction::none;
        }
    case QEvent::Enter: return LabelAction::enter;
    case QEvent::Leave: return LabelAction::leave;
    default: return LabelAction::none;
    }
}

}  // namespace vessik

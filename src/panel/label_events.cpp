#include "panel/label_events.h"

#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include "platform/boundary.h"

namespace vessik {

LabelEvents::LabelEvents(QWidget* label, Actions actions) : QObject(label), actions_(std::move(actions)) {}

void LabelEvents::bind(QWidget* label, Actions actions) {
    label->installEventFilter(new LabelEvents(label, std::move(actions)));
}

bool LabelEvents::eventFilter(QObject* watched, QEvent* event) {
    const std::function<void()>* action = nullptr;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:  // the second press of a double press is a press too
        switch (static_cast<QMouseEvent*>(event)->button()) {
        case Qt::LeftButton: action = &actions_.left_press; break;
        case Qt::MiddleButton: action = &actions_.middle_press; break;
        default: break;
        }
        break;
    case QEvent::Enter: action = &actions_.enter; break;
    case QEvent::Leave: action = &actions_.leave; break;
    default: break;
    }
    if (action && *action) guarded(*action);
    return QObject::eventFilter(watched, event);
}

}  // namespace vessik

#pragma once
#include <QObject>
#include <functional>

class QWidget;

namespace vessik {

// Maps a label's presses, enter and leave to plain callables, each run inside
// the failure boundary. It lives as long as the label it is bound to.
class LabelEvents : public QObject {
public:
    struct Actions {
        std::function<void()> left_press;
        std::function<void()> middle_press;
        std::function<void()> enter;
        std::function<void()> leave;
    };
    static void bind(QWidget* label, Actions actions);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LabelEvents(QWidget* label, Actions actions);
    Actions actions_;
};

}  // namespace vessik

#include "panel/notice.h"

#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QTimer>
#include <QWidget>

#include "panel/colours.h"

namespace vessik {
namespace {

constexpr char kName[] = "vessik-notice";

// The notice's texts and its own place; kept on the label so a panel made
// again (as the tests do) starts without one.
class NoticeLabel : public QLabel {
public:
    explicit NoticeLabel(QWidget* panel) : QLabel(panel) {
        setObjectName(kName);
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setMargin(4);
        // Presses, hover and drops go to the lines and the panel beneath: a
        // notice under the pointer must not become the drop target mid-drag.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, current_colours().notice_background);
        p.setColor(QPalette::WindowText, current_colours().notice_text);
        setPalette(p);
        setFrameShape(QFrame::Box);
        timer_.setSingleShot(true);
        QObject::connect(&timer_, &QTimer::timeout, this, [this] {
            brief_.clear();
            update_text();
        });
        panel->installEventFilter(this);
    }

    void set(const QString& text, Notice kind) {
        if (kind == Notice::brief) {
            brief_ = text;
            timer_.start(kBriefNoticeMs);
            // Said again though it is up already (a change refused for the reason on the panel):
            // a screen reader hears it only as it shows.
            if (!text.isEmpty() && text == this->text()) hide();
        } else {
            // A change refused for the lasting reason repeats it briefly: both go together.
            if (text.isEmpty() && brief_ == lasting_) {
                timer_.stop();
                brief_.clear();
            }
            lasting_ = text;
        }
        update_text();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Resize && isVisible()) place();
        return QLabel::eventFilter(watched, e);
    }

private:
    void update_text() {
        const QString text = brief_.isEmpty() ? lasting_ : brief_;
        if (text.isEmpty()) {
            hide();
            return;
        }
        // Screen readers speak a notification as it shows, not as its text
        // changes: a new text on a notice in sight shows it again.
        if (text != this->text()) hide();
        setText(text);
        setAccessibleName(text);
        place();
        show();
        raise();
    }
    void place() {
        const QWidget* panel = parentWidget();
        const int w = panel->width();
        const int h = qMin(heightForWidth(w), panel->height());
        setGeometry(0, panel->height() - h, w, h);
    }

    QString brief_, lasting_;
    QTimer timer_;
};

NoticeLabel* find(const QWidget& panel) {
    return static_cast<NoticeLabel*>(panel.findChild<QLabel*>(kName, Qt::FindDirectChildrenOnly));
}

}  // namespace

void show_notice(QWidget& panel, const QString& text, Notice kind) {
    NoticeLabel* notice = find(panel);
    if (!notice) {
        if (text.isEmpty()) return;
        notice = new NoticeLabel(&panel);
    }
    notice->set(text, kind);
}

QLabel* shown_notice(const QWidget& panel) {
    NoticeLabel* notice = find(panel);
    return notice && notice->isVisibleTo(&panel) ? notice : nullptr;
}

}  // namespace vessik

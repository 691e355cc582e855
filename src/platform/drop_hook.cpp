#include "platform/drop_hook.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <stdexcept>

#include "platform/boundary.h"
#include "platform/gbk.h"

namespace vessik::platform {
namespace {

// Only drags that carry local files (no web links, no bare text) are taken.
bool carries_local_files(const QMimeData* mime) {
    if (!mime || !mime->hasUrls()) return false;
    const QList<QUrl> urls = mime->urls();
    if (urls.isEmpty()) return false;
    for (const QUrl& url : urls)
        if (!url.isLocalFile() || url.toLocalFile().isEmpty()) return false;
    return true;
}

DropPayload payload_of(const QMimeData* mime) {
    DropPayload payload;
    for (const QUrl& url : mime->urls()) {
        const QString path = QDir::toNativeSeparators(url.toLocalFile());
        try {
            payload.push_back(gbk::encode(path.toStdString()));
        } catch (const gbk::Error& e) {
            // Saved mangled, the entry would name another item; refuse the whole drop.
            throw std::runtime_error("cannot add " + path.toStdString() + ": " + e.what());
        }
    }
    return payload;
}

class DropFilter : public QObject {
public:
    DropFilter(QObject* parent, std::function<void(const DropPayload&)> callback)
        : QObject(parent), callback_(std::move(callback)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (carries_local_files(drag->mimeData()))
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            if (!carries_local_files(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            guarded([&] { callback_(payload_of(drop->mimeData())); });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    std::function<void(const DropPayload&)> callback_;
};

}  // namespace

void install_drop_hook(QWidget& window, std::function<void(const DropPayload&)> callback) {
    if (!callback) throw std::runtime_error("cannot install the drop handler: no callback");
    window.setAcceptDrops(true);
    window.installEventFilter(new DropFilter(&window, std::move(callback)));
}

}  // namespace vessik::platform

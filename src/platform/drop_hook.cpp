#include "platform/drop_hook.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <stdexcept>

#include "list/listfile.h"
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

// Some file managers (xfe) put names in a drag without escaping them, so a "#"
// or "?" in a name reads as the start of a fragment or query. A local file has
// neither: they are part of the path the file manager named.
QString local_path(const QUrl& url) {
    QString path = url.toLocalFile();
    if (url.hasQuery()) path += u'?' + url.query(QUrl::FullyDecoded);
    if (url.hasFragment()) path += u'#' + url.fragment(QUrl::FullyDecoded);
    return QDir::toNativeSeparators(path);
}

// Throws when an item cannot be added as it is: saved mangled, its entry would
// name another item, so the whole drop is refused.
DropPayload payload_of(const QMimeData* mime) {
    DropPayload payload;
    for (const QUrl& url : mime->urls()) {
        const std::string path = local_path(url).toStdString();
        if (!list::storable(path))
            throw std::runtime_error("cannot add " + path + ": it holds a character the list cannot store");
        try {
            payload.push_back(gbk::encode(path));
        } catch (const gbk::Error& e) {
            throw std::runtime_error("cannot add " + path + ": " + e.what());
        }
    }
    return payload;
}

// A drag that could not be added is refused as it enters, so the pointer says so before the user lets go.
bool can_add(const QMimeData* mime) {
    if (!carries_local_files(mime)) return false;
    try {
        payload_of(mime);
        return true;
    } catch (const std::exception&) {
        return false;
    }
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
            // A drag's items do not change on the way: they are checked once, as it enters.
            if (event->type() == QEvent::DragEnter) addable_ = can_add(drag->mimeData());
            if (addable_)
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
            drop->ignore();  // until the payload is known to be whole
            guarded([&] {
                const DropPayload payload = payload_of(drop->mimeData());
                drop->acceptProposedAction();
                callback_(payload);
            });
            return true;
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    std::function<void(const DropPayload&)> callback_;
    bool addable_ = false;  // whether the drag over the panel now can be added
};

}  // namespace

void install_drop_hook(QWidget& window, std::function<void(const DropPayload&)> callback) {
    if (!callback) throw std::runtime_error("cannot install the drop handler: no callback");
    window.setAcceptDrops(true);
    window.installEventFilter(new DropFilter(&window, std::move(callback)));
}

}  // namespace vessik::platform

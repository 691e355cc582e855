#include "platform/drop_hook.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QKeySequence>
#include <QShortcut>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>
#include <optional>
#include <vector>

#include "failure/boundary.h"
#include "failure/failure.h"
#include "platform/drop_hook_common.h"
#include "text/gbk.h"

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

// [quirk: xfe] xfe puts names in a drag without escaping "#" or "?",
// so they read as the start of a fragment or query. A local file has
// neither: they are part of the path the file manager named.
QString local_path(const QUrl& url) {
    QString path = url.toLocalFile();
    if (url.hasQuery()) path += u'?' + url.query(QUrl::FullyDecoded);
    if (url.hasFragment()) path += u'#' + url.fragment(QUrl::FullyDecoded);
    return QDir::toNativeSeparators(path);
}

// Throws when an item cannot be added as it is: saved mangled, its entry would
// name another item, so the whole drop is refused.
DropPayload payload_of(const QMimeData* mime, const PathCheck& check) {
    detail::check_links_as_written(mime);
    DropPayload payload;
    for (const QUrl& url : mime->urls()) {
        const std::string path = local_path(url).toStdString();
        check(path);
        try {
            payload.push_back(gbk::encode(path));
        } catch (const gbk::Error& e) {
            std::vector<std::string> args{path};
            args.insert(args.end(), e.args().begin(), e.args().end());
            throw Failure(e.kind() == FailureKind::gbk_unencodable ? FailureKind::add_unencodable
                                                                   : FailureKind::add_invalid_utf8,
                          std::move(args));
        }
    }
    return payload;
}

// A drag's items as they entered, checked, with what they will be saved as.
struct Entered {
    QList<QUrl> urls;
    DropPayload payload;
};

// A drag that could not be added is refused as it enters, so the pointer and
// the panel say so before the user lets go.
std::optional<Entered> check_entering(const QMimeData* mime, const PathCheck& check) {
    if (!carries_local_files(mime)) return std::nullopt;
    try {
        return Entered{mime->urls(), payload_of(mime, check)};
    } catch (const std::exception& e) {
        report_failure(e);
        return std::nullopt;
    }
}

class DropFilter : public QObject {
public:
    DropFilter(QObject* parent, PathCheck check, std::function<void(const DropPayload&)> callback)
        : QObject(parent), check_(std::move(check)), callback_(std::move(callback)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            // A drag's items do not change on the way: they are checked once, as it enters.
            if (event->type() == QEvent::DragEnter) entered_ = check_entering(drag->mimeData(), check_);
            if (entered_)
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::DragLeave:
            entered_.reset();
            return QObject::eventFilter(watched, event);
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            std::optional<Entered> entered = std::move(entered_);
            entered_.reset();
            if (!carries_local_files(drop->mimeData())) {
                drop->ignore();
                return true;
            }
            drop->ignore();  // until the payload is known to be whole
            guarded([&] {
                // What entered was checked then; other items are checked now.
                const DropPayload payload = entered && entered->urls == drop->mimeData()->urls()
                                                ? std::move(entered->payload)
                                                : payload_of(drop->mimeData(), check_);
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
    PathCheck check_;
    std::function<void(const DropPayload&)> callback_;
    std::optional<Entered> entered_;  // the drag over the panel now, when it can be added
};

// A paste of files is a drop of the same files: the same checks and refusals,
// one callback. What the clipboard holds that is not local files is refused.
bool g_pasting = false;

void paste(const PathCheck& check, const std::function<void(const DropPayload&)>& callback) {
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!carries_local_files(mime))
        throw Failure(FailureKind::paste_no_files, {});
    const DropPayload payload = payload_of(mime, check);
    struct Pasting {
        Pasting() { g_pasting = true; }
        ~Pasting() { g_pasting = false; }
    } pasting;
    callback(payload);
}

}  // namespace

bool pasting() { return g_pasting; }

void install_drop_hook(QWidget& window, PathCheck check, std::function<void(const DropPayload&)> callback) {
    if (!callback || !check) throw Failure(FailureKind::drop_hook_no_callback, {});
    window.setAcceptDrops(true);
    // Ctrl+V, Shift+Insert and whatever else the platform pastes with.
    auto* keys = new QShortcut(QKeySequence::Paste, &window);
    keys->setObjectName(QStringLiteral("vessik-paste"));
    QObject::connect(keys, &QShortcut::activated, &window,
                     [check, callback] { guarded([&] { paste(check, callback); }); });
    window.installEventFilter(new DropFilter(&window, std::move(check), std::move(callback)));
}

}  // namespace vessik::platform

#include "platform/drop_hook_common.h"

#include <QByteArray>
#include <QMimeData>
#include <cctype>
#include "failure/failure.h"
#include <string>

namespace vessik::platform::detail {
namespace {

bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// [quirk: xfe, doublecmd] Links as the file manager wrote them, before QUrl mends
// them into another path: xfe puts a name with a tab into the host part
// ("file://b.txt"), doublecmd leaves a lone "%" unescaped. Either would be saved
// as a path that names nothing.
void check_links_as_written(const QMimeData* mime) {
    const QByteArray raw = mime->data(QStringLiteral("text/uri-list"));
    for (QByteArray link : raw.split('\n')) {
        if (link.endsWith('\r')) link.chop(1);
        if (link.isEmpty() || link.startsWith('#')) continue;
        const std::string text = link.toStdString();
        if (link.toLower().startsWith("file://")) {
            const qsizetype slash = link.indexOf('/', 7);
            const QByteArray host = link.mid(7, slash < 0 ? -1 : slash - 7);
            if (!host.isEmpty() && host.toLower() != "localhost")
                throw Failure(FailureKind::add_other_computer, {text, host.toStdString()});
        }
        for (qsizetype i = link.indexOf('%'); i >= 0; i = link.indexOf('%', i + 1))
            if (i + 2 >= link.size() || !is_hex(link[i + 1]) || !is_hex(link[i + 2]))
                throw Failure(FailureKind::add_bad_percent, {text});
    }
}

}  // namespace vessik::platform::detail

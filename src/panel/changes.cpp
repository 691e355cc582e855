#include "panel/changes.h"

#include <QCoreApplication>
#include <QLabel>
#include <vector>

#include "failure/failure.h"
#include "list/listfile.h"
#include "panel/line_actions.h"
#include "panel/line_move.h"
#include "panel/notice.h"
#include "panel/shown.h"
#include "platform/shell.h"
#include "text/gbk.h"

namespace vessik {
namespace {

// Takes label's line off at once, the lines below moving up; back in place if
// the list cannot be saved.
void remove_line_of(QLabel* label, const std::string& target) {
    const size_t index = shown::index_of(label);
    if (index >= shown::count()) return;  // off the panel already
    list::PathList without;
    const list::PathList& lines = shown_lines();
    for (size_t i = 0; i < lines.size(); ++i)
        if (i != index) without.push_back(lines[i]);
    show_then_save(std::move(without), [&] { return list::remove_path(target); });
}

class ShownList final : public LineList {
public:
    QWidget* window() const override { return shown_window(); }
    size_t count() const override { return shown::count(); }
    QString path(size_t index) const override { return shown::path(index); }
    size_t index_of(const QLabel* label) const override { return shown::index_of(label); }
    QLabel* label(size_t index) const override { return shown::label(index); }
    QLabel* into_sight(size_t index) override { return shown::into_sight(index); }
    void scroll(std::ptrdiff_t by) override { shown::scroll(by); }

    void open(const QString& path) override { platform::shell_open(path); }
    void remove(QLabel* label, const QString& path) override {
        // Taken now: path may be the label's own, which changes as lines move up.
        const std::string target = path.toStdString();
        refuse_while_invalid();
        keeping_focus([&] { remove_line_of(label, target); });
    }
    void move(QLabel* label, const QString& path, std::ptrdiff_t by) override { move_shown_line(label, path, by); }
};

}  // namespace

void install_line_list() {
    static ShownList list;
    set_line_list(&list);
}

void check_addable(const std::string& path) {
    refuse_while_invalid();
    if (!list::storable(path)) throw Failure(FailureKind::add_unstorable, {path});
}

void dragged_files(const platform::DropPayload& payload) {
    std::vector<std::string> paths;
    paths.reserve(payload.size());
    for (const std::string& item : payload) paths.push_back(gbk::decode(item));
    refuse_while_invalid();
    // Shown once saved: a drop that cannot be saved leaves no line.
    keeping_focus([&] { show(list::add_paths(paths)); });
    // What a paste added, said where a screen reader hears it: a keyboard's user may not see
    // the lines come, out of sight below the others.
    if (panel() && platform::pasting())
        show_notice(*panel(),
                    paths.size() == 1 ? QCoreApplication::translate("vessik::Panel", "1 file added")
                                      : QCoreApplication::translate("vessik::Panel", "%1 files added").arg(paths.size()),
                    Notice::brief);
}

}  // namespace vessik

#include "panel/line_actions.h"

#include "platform/shell.h"

namespace vessik {
namespace {

LineList* g_list = nullptr;

}  // namespace

void set_line_list(LineList* list) { g_list = list; }

QWidget* panel() { return g_list ? g_list->window() : nullptr; }

void open(const QString& path) {
    if (g_list)
        g_list->open(path);
    else
        platform::shell_open(path);
}

void delete_entry(QLabel* label, const QString& path) {
    if (g_list) g_list->remove(label, path);
}

void move_entry(QLabel* label, const QString& path, std::ptrdiff_t by) {
    if (g_list) g_list->move(label, path, by);
}

size_t line_count() { return g_list ? g_list->count() : 0; }

QString line_path(size_t index) { return g_list ? g_list->path(index) : QString(); }

size_t line_of(const QLabel* label) { return g_list ? g_list->index_of(label) : line_count(); }

QLabel* line_into_sight(size_t index) { return g_list ? g_list->into_sight(index) : nullptr; }

QLabel* line_label(size_t index) { return g_list ? g_list->label(index) : nullptr; }

void scroll_column(std::ptrdiff_t by) {
    if (g_list) g_list->scroll(by);
}

}  // namespace vessik

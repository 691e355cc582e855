#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <algorithm>

#include "list/listfile.h"
#include "panel/notice.h"
#include "panel/panel.h"
#include "panel_fixture.h"

using fixture::labels;
using fixture::WorkDir;

namespace {

void activate(QWidget* window) {
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) qFatal("the panel never became the active window");
    WorkDir::settle();
}

// A key as the window system delivers it, "Ctrl+Shift+Up" and the like.
void key(const QString& name) {
    static const QHash<QString, Qt::Key> keys{{"Up", Qt::Key_Up},     {"Down", Qt::Key_Down},
                                              {"Home", Qt::Key_Home}, {"End", Qt::Key_End},
                                              {"Menu", Qt::Key_Menu}, {"Delete", Qt::Key_Delete}};
    Qt::KeyboardModifiers mods;
    QString k = name;
    if (k.startsWith("Ctrl+Shift+")) {
        mods = Qt::ControlModifier | Qt::ShiftModifier;
        k = k.mid(11);
    }
    if (!keys.contains(k)) qFatal("no key %s", qPrintable(name));
    QTest::keyClick(vessik::panel()->windowHandle(), keys[k], mods);
    WorkDir::settle();
}

QStringList named(const QStringList& names) {
    QStringList out;
    for (const QString& n : names) out << fixture::native("/m/" + n);
    return out;
}

QStringList saved_paths() {
    QStringList out;
    for (const auto& e : vessik::list::read_entries()) out << QString::fromStdString(e.file_path);
    return out;
}
QStringList saved_ids() {
    QStringList out;
    for (const auto& e : vessik::list::read_entries()) out << QString::fromStdString(e.id);
    return out;
}

int focused_line() {
    auto* focus = qobject_cast<QLabel*>(QApplication::focusWidget());
    if (!focus || labels().indexOf(focus) < 0) return -1;
    return int(vessik::line_of(focus));
}

QStringList shown_lines() {
    QStringList out;
    for (size_t i = 0; i < vessik::line_count(); ++i) out << vessik::line_path(i);
    return out;
}

QMenu* open_menu() {
    key("Menu");
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) qFatal("no menu");
    return menu;
}

QAction* action(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    qFatal("no action %s", qPrintable(text));
}

// As a menu does: it closes, then the action is triggered.
void choose(QMenu* menu, const QString& text) {
    QAction* a = action(menu, text);
    menu->close();
    a->trigger();
    WorkDir::settle();
}

}  // namespace

class TestLineMoves : public QObject {
    Q_OBJECT
private slots:
    // Each key on the focused line (which of a, b, c, d, e), through the panel and the
    // list; focus stays on the line it moved, shown. At an end nothing moves, and the
    // list is not even rewritten.
    void keys_move_the_focused_line_data() {
        QTest::addColumn<int>("focus");
        QTest::addColumn<QString>("how");  // a key, or a menu's action
        QTest::addColumn<QStringList>("after");
        const QStringList same{"a", "b", "c", "d", "e"};
        for (const QString way : {"key", "menu"}) {
            auto row = [&](const char* what, int focus, const QString& k, const QString& m, const QStringList& after) {
                QTest::newRow(qPrintable(way + ": " + what)) << focus << (way == "key" ? k : m) << after;
            };
            row("up one", 2, "Ctrl+Shift+Up", "Move up", {"a", "c", "b", "d", "e"});
            row("down one", 2, "Ctrl+Shift+Down", "Move down", {"a", "b", "d", "c", "e"});
            row("to the top", 3, "Ctrl+Shift+Home", "Move to top", {"d", "a", "b", "c", "e"});
            row("to the bottom", 1, "Ctrl+Shift+End", "Move to bottom", {"a", "c", "d", "e", "b"});
            if (way == "key") {
                row("up at the top: nothing", 0, "Ctrl+Shift+Up", "", same);
                row("to the top at the top: nothing", 0, "Ctrl+Shift+Home", "", same);
                row("down at the bottom: nothing", 4, "Ctrl+Shift+Down", "", same);
                row("to the bottom at the bottom: nothing", 4, "Ctrl+Shift+End", "", same);
            }
        }
    }
    void keys_move_the_focused_line() {
        QFETCH(int, focus);
        QFETCH(QString, how);
        QFETCH(QStringList, after);
        WorkDir wd;
        const QStringList before{"a", "b", "c", "d", "e"};
        wd.start(fixture::list_of(named(before)));
        const vessik::list::Stamp stamp = vessik::list::stamp_of();
        activate(wd.window.get());
        for (int i = 0; i < focus; ++i) key("Down");
        if (how.startsWith("Ctrl"))
            key(how);
        else
            choose(open_menu(), how);
        QCOMPARE(shown_lines(), named(after));
        QCOMPARE(saved_paths(), named(after));
        QStringList ids;  // each entry keeps its id
        for (const QString& n : after) ids << QString::number(before.indexOf(n) + 1);
        QCOMPARE(saved_ids(), ids);
        if (after == before) QVERIFY(vessik::list::stamp_of() == stamp);
        const QString moved = before[focus];
        QCOMPARE(focused_line(), int(after.indexOf(moved)));
        QCOMPARE(QApplication::focusWidget()->property("text").toString(), named({moved})[0]);
        QLabel* told = vessik::shown_notice(*wd.window);
        if (after == before) {
            QCOMPARE(told, nullptr);
        } else {
            QVERIFY(told);
            QCOMPARE(told->text(), QString("moved to %1 of 5").arg(after.indexOf(moved) + 1));
        }
    }

    // The menu's moves are greyed where they cannot act.
    void menu_moves_are_greyed_at_the_ends_data() {
        QTest::addColumn<int>("focus");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("down");
        QTest::newRow("the first line") << 0 << false << true;
        QTest::newRow("a middle line") << 1 << true << true;
        QTest::newRow("the last line") << 2 << true << false;
    }
    void menu_moves_are_greyed_at_the_ends() {
        QFETCH(int, focus);
        QFETCH(bool, up);
        QFETCH(bool, down);
        WorkDir wd;
        wd.start(fixture::list_of(named({"a", "b", "c"})));
        activate(wd.window.get());
        for (int i = 0; i < focus; ++i) key("Down");
        QMenu* menu = open_menu();
        QStringList names;
        for (QAction* a : menu->actions()) names << a->text();
        QCOMPARE(names, (QStringList{"Open", "Remove", "", "Move up", "Move down", "Move to top", "Move to bottom"}));
        QCOMPARE(action(menu, "Move up")->isEnabled(), up);
        QCOMPARE(action(menu, "Move to top")->isEnabled(), up);
        QCOMPARE(action(menu, "Move down")->isEnabled(), down);
        QCOMPARE(action(menu, "Move to bottom")->isEnabled(), down);
        menu->close();
    }

    // On a list longer than the panel the moved line comes into sight where it went,
    // focus on it, and back again.
    void a_far_move_brings_the_line_into_sight() {
        QStringList names;
        for (int i = 0; i < 120; ++i) names << QString("n%1").arg(i, 3, 10, QChar('0'));
        WorkDir wd;
        wd.start(fixture::list_of(named(names)));
        activate(wd.window.get());
        key("Down");
        key("Ctrl+Shift+End");
        QStringList after = names;
        after.move(1, 119);
        QCOMPARE(saved_paths(), named(after));
        auto* focus = qobject_cast<QLabel*>(QApplication::focusWidget());
        QCOMPARE(focused_line(), 119);
        QVERIFY(focus->isVisible() && focus->geometry().top() >= 0 && focus->geometry().bottom() < wd.window->height());
        key("Ctrl+Shift+Home");
        after.move(119, 0);
        QCOMPARE(saved_paths(), named(after));
        QCOMPARE(focused_line(), 0);
        QCOMPARE(vessik::line_of(labels()[0]), size_t(0));
    }

    // A move that cannot be saved, or that the list as it is now refuses, puts the
    // line back, focus on it, and says why.
    void a_failed_move_puts_the_line_back_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("notice");
        QTest::newRow("the list is gone") << "gone" << "cannot read default.xml";
        QTest::newRow("its path added again meanwhile")
            << "twice" << "changed meanwhile and holds it 2 times, not 1; which of them to move cannot be told";
        QTest::newRow("it was removed meanwhile") << "removed" << "default.xml no longer holds it";
    }
    void a_failed_move_puts_the_line_back() {
        QFETCH(QString, how);
        QFETCH(QString, notice);
        WorkDir wd;
        const QStringList before = named({"a", "b", "c"});
        wd.start(fixture::list_of(before));
        activate(wd.window.get());
        key("Down");
        // Changed by another program, the panel not having looked yet.
        if (how == "gone") QFile::remove("default.xml");
        if (how == "twice") fixture::put("default.xml", fixture::list_of(before + named({"b"})));
        if (how == "removed") fixture::put("default.xml", fixture::list_of(named({"a", "c"})));
        const QByteArray on_disk = fixture::slurp("default.xml");
        key("Ctrl+Shift+Up");
        QCOMPARE(shown_lines(), before);
        QCOMPARE(fixture::slurp("default.xml"), on_disk);
        QCOMPARE(focused_line(), 1);
        QLabel* told = vessik::shown_notice(*wd.window);
        QVERIFY(told);
        QVERIFY2(told->text().contains(notice), qPrintable(told->text()));
    }

    // Another panel's move reaches this one as a changed file: its rows take their new
    // places on screen, though none changes size.
    void another_panels_move_shows_in_place() {
        WorkDir wd;
        wd.start(fixture::list_of(named({"a", "b", "c", "d", "e"})));
        fixture::pointer_to(fixture::kOffLines);
        fixture::put("default.xml", fixture::list_of(named({"d", "a", "b", "c", "e"})));
        vessik::follow_the_file();
        WorkDir::settle();
        QList<QLabel*> rows = labels();
        std::sort(rows.begin(), rows.end(), [](QLabel* x, QLabel* y) { return x->y() < y->y(); });
        QStringList top_down;
        for (QLabel* l : rows) top_down << l->text();
        QCOMPARE(top_down, (QStringList{"d", "a", "b", "c", "e"}));
    }

    // The new place of a line moved from the keyboard is said as a notification,
    // which screen readers speak; a line moved with the mouse says nothing.
    void the_new_place_is_announced() {
        WorkDir wd;
        wd.start(fixture::list_of(named({"a", "b", "c", "d", "e"})));
        activate(wd.window.get());
        key("Down");
        key("Down");
        key("Down");
        key("Ctrl+Shift+Home");
        key("Ctrl+Shift+Down");
        QLabel* told = vessik::shown_notice(*wd.window);
        QVERIFY(told);
        QCOMPARE(told->text(), "moved to 2 of 5");
        QCOMPARE(QAccessible::queryAccessibleInterface(told)->role(), QAccessible::Notification);
        QCOMPARE(focused_line(), 1);
    }
};

QTEST_MAIN(TestLineMoves)
#include "test_line_moves.moc"

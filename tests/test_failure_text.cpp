// Each failure kind worded as the user reads it. A row is a kind, its arguments and
// the sentence in each language; a language is a column (English now).
#include <QtTest>

#include "failure/failure.h"
#include "panel/failure_text.h"

using vessik::Failure;
using vessik::FailureKind;

Q_DECLARE_METATYPE(vessik::FailureKind)

class TestFailureText : public QObject {
    Q_OBJECT
private slots:
    void worded_data();
    void worded();
    void every_kind_is_worded();
};

namespace {
std::vector<std::string> strings(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}
}  // namespace

void TestFailureText::worded_data() {
    QTest::addColumn<FailureKind>("kind");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("english");
    using K = FailureKind;
    const QString list = "default.xml";
    auto row = [](const char* name, K kind, const QStringList& args, const QString& english) {
        QTest::newRow(name) << kind << args << english;
    };
    row("read: the system's reason", K::cannot_read, {list, "No such file or directory"},
        "cannot read default.xml: No such file or directory");
    row("write", K::cannot_write, {list, "Read-only file system"}, "cannot write default.xml: Read-only file system");
    row("replace", K::cannot_replace, {list, "No space left on device"},
        "cannot replace default.xml: No space left on device");
    row("permissions", K::cannot_keep_permissions, {list, "Operation not permitted"},
        "cannot keep the permissions of default.xml: Operation not permitted");
    row("lock", K::cannot_lock, {list, ".default.xml.vessik.lock", "Permission denied"},
        "cannot lock default.xml (.default.xml.vessik.lock): Permission denied");
    row("a FIFO", K::read_not_regular, {list, "fifo"}, "cannot read default.xml: it is a FIFO, not a regular file");
    row("a folder to write", K::write_not_regular, {list, "folder"},
        "cannot write default.xml: it is a folder, not a regular file");
    row("something else", K::read_not_regular, {list, "other"}, "cannot read default.xml: it is not a regular file");
    row("no file on a disk", K::write_not_regular, {list, "not_on_disk"},
        "cannot write default.xml: it is not a file on a disk");
    row("a lock file that is a socket", K::lock_not_regular, {list, ".default.xml.vessik.lock", "socket"},
        "cannot lock default.xml: .default.xml.vessik.lock is a socket, not a regular file");
    row("another user's link", K::read_foreign_link, {list, "4242"},
        "cannot read default.xml: it is a symbolic link of another user (user id 4242); only links of your own or of "
        "root are followed");
    row("another user's link on the way", K::change_foreign_link_on_the_way, {list, "/srv/l", "4242"},
        "cannot change default.xml: /srv/l, on the way to it, is a symbolic link of another user (user id 4242); only "
        "links of your own or of root are followed");
    row("lock held a second", K::lock_held, {list, ".default.xml.vessik.lock", "1"},
        "cannot change default.xml: another program has held its lock (.default.xml.vessik.lock) for 1 second");
    row("lock held by flock", K::lock_held_by, {list, ".default.xml.vessik.lock", "0.2", "flock", "1234"},
        "cannot change default.xml: another program has held its lock (.default.xml.vessik.lock) for 0.2 seconds; it "
        "is held by flock (process 1234)");
    row("lock held by a process", K::lock_held_by_process, {list, ".l", "2", "99"},
        "cannot change default.xml: another program has held its lock (.l) for 2 seconds; it is held by process 99");
    row("changing all the time", K::change_keeps_changing, {list},
        "cannot change default.xml: another program keeps changing it at the same time");
    row("malformed", K::list_malformed, {list, "3", "5", "mismatched tag"},
        "default.xml is not a valid list: mismatched tag at line 3, column 5");
    row("an unread DTD's default", K::list_entry_default_in_external_dtd, {list, "2", "1", "FilePath", "x.dtd"},
        "default.xml is not a valid list: an OpenFile has no FilePath, and the external DTD x.dtd, which is never "
        "read, may give it one at line 2, column 1");
    row("a named external entity", K::list_external_entity_named, {list, "4", "9", "e", "/etc/passwd"},
        "default.xml is not a valid list: the entity &e; stands for the file /etc/passwd, which is never read at line "
        "4, column 9");
    row("too big", K::list_too_big, {list, "70000000", "64"},
        "default.xml is not a valid list: it is 70000000 bytes long, more than the 64 MiB a list may be");
    row("unstorable", K::save_unstorable, {"/a\x01", list},
        "cannot save \"/a\x01\" in default.xml: it holds a character the list cannot store");
    row("move: ambiguous", K::move_ambiguous, {"/p", list, "3", "2"},
        "cannot move \"/p\": default.xml changed meanwhile and holds it 3 times, not 2; which of them to move cannot "
        "be told");
    row("a character GBK cannot hold", K::add_unencodable,
        {"/srv/a\xF0\xA0\x80\x80.txt", "\xF0\xA0\x80\x80", "U+20000", "7"},
        QString::fromUtf8("cannot add /srv/a\xF0\xA0\x80\x80.txt: its name holds the character \xF0\xA0\x80\x80 "
                          "(U+20000), which has no code in GBK, the Chinese encoding dropped names are carried in"));
    row("invalid UTF-8 in a name", K::add_invalid_utf8, {"/srv/x", "5", "0xFF"},
        "cannot add /srv/x: invalid UTF-8 at byte 5 (0xFF)");
    row("a percent sign", K::add_bad_percent, {"file:///a%zz"},
        "cannot add file:///a%zz: it holds a \"%\" not followed by two hex digits, so the name it stands for is not "
        "known");
    row("arguments holding placeholders", K::cannot_read, {"/srv/%1 and %2", "%1"},
        "cannot read /srv/%1 and %2: %1");
    row("an opened item gone", K::open_missing, {"/srv/a.txt"}, "cannot open /srv/a.txt: no such file or folder");
    row("an empty clipboard", K::paste_no_files, {},
        "nothing to add: the clipboard holds no files (copy them in a file manager first)");
    row("a socket name too long", K::socket_name_too_long, {"/run/user/1000/x", "107"},
        "the socket name /run/user/1000/x is longer than the system allows (107 bytes)");
}

void TestFailureText::worded() {
    QFETCH(FailureKind, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, english);
    QCOMPARE(vessik::failure_text(Failure(kind, strings(args))), english);
}

// No kind falls back to its code name, and each sentence uses every argument it is given.
void TestFailureText::every_kind_is_worded() {
    const FailureKind kinds[] = {
#define VESSIK_FAILURE_LISTED(name) FailureKind::name,
        VESSIK_FAILURE_KINDS(VESSIK_FAILURE_LISTED)
#undef VESSIK_FAILURE_LISTED
    };
    for (const FailureKind kind : kinds) {
        const QString name = QString::fromUtf8(vessik::name_of(kind));
        // Arguments no sentence holds by itself; "what" and the seconds as code gives them.
        QStringList args;
        for (int i = 1; i <= 6; ++i) args << QString("<arg%1>").arg(i);
        if (name.endsWith("not_regular")) args[name.startsWith("lock") ? 2 : 1] = "fifo";
        const QString text = vessik::failure_text(Failure(kind, strings(args)));
        QVERIFY2(!text.contains(name) && !text.isEmpty(), qPrintable(name + ": " + text));
        QVERIFY2(!text.contains(QRegularExpression("%[0-9]")), qPrintable(name + ": " + text));
        QVERIFY2(text.contains("<arg") || kind == FailureKind::paste_no_files ||
                     kind == FailureKind::drop_hook_no_callback,
                 qPrintable(name + ": " + text));
    }
}

QTEST_APPLESS_MAIN(TestFailureText)
#include "test_failure_text.moc"

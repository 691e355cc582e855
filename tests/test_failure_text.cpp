// Each failure kind worded as the user reads it. A row is a kind, its arguments and
// the sentence in each language; a language is a column: English, the source, and
// Simplified Chinese from the translation the program carries.
#include <QTranslator>
#include <QtTest>

#include "failure/failure.h"
#include "panel/failure_text.h"

using vessik::Failure;
using vessik::FailureKind;

Q_DECLARE_METATYPE(vessik::FailureKind)

class TestFailureText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void worded_data();
    void worded();
    void every_kind_is_worded();

private:
    QTranslator chinese_;
};

namespace {
// Speaks Chinese while it lives: the program's translation, installed as the
// panel installs it for a Chinese desktop.
class InChinese {
public:
    explicit InChinese(QTranslator& t) : t_(t) { QVERIFY(QCoreApplication::installTranslator(&t_)); }
    ~InChinese() { QCoreApplication::removeTranslator(&t_); }

private:
    QTranslator& t_;
};
}  // namespace

void TestFailureText::initTestCase() { QVERIFY(chinese_.load(QStringLiteral(":/i18n/vessik_zh_CN"))); }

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
    QTest::addColumn<QString>("chinese");
    auto row = [](const char* name, K kind, const QStringList& args, const QString& english, const char* chinese) {
        QTest::newRow(name) << kind << args << english << QString::fromUtf8(chinese);
    };
    // Chinese Windows calls its file manager 文件资源管理器, Linux desktops 文件管理器.
#ifdef _WIN32
    const char* kEmptyClipboard = "没有可添加的内容：剪贴板中没有文件（请先在文件资源管理器中复制文件）";
#else
    const char* kEmptyClipboard = "没有可添加的内容：剪贴板中没有文件（请先在文件管理器中复制文件）";
#endif
    row("read: the system's reason", K::cannot_read, {list, "No such file or directory"},
        "cannot read default.xml: No such file or directory",
        "无法读取 default.xml：No such file or directory");
    row("write", K::cannot_write, {list, "Read-only file system"}, "cannot write default.xml: Read-only file system",
        "无法写入 default.xml：Read-only file system");
    row("replace", K::cannot_replace, {list, "No space left on device"},
        "cannot replace default.xml: No space left on device",
        "无法替换 default.xml：No space left on device");
    row("permissions", K::cannot_keep_permissions, {list, "Operation not permitted"},
        "cannot keep the permissions of default.xml: Operation not permitted",
        "无法保留 default.xml 的文件权限：Operation not permitted");
    row("lock", K::cannot_lock, {list, ".default.xml.vessik.lock", "Permission denied"},
        "cannot lock default.xml (.default.xml.vessik.lock): Permission denied",
        "无法锁定 default.xml（锁文件 .default.xml.vessik.lock）：Permission denied");
    row("a FIFO", K::read_not_regular, {list, "fifo"}, "cannot read default.xml: it is a FIFO, not a regular file",
        "无法读取 default.xml：它是命名管道（FIFO），不是普通文件");
    row("a folder to write", K::write_not_regular, {list, "folder"},
        "cannot write default.xml: it is a folder, not a regular file",
        "无法写入 default.xml：它是文件夹，不是普通文件");
    row("something else", K::read_not_regular, {list, "other"}, "cannot read default.xml: it is not a regular file",
        "无法读取 default.xml：它不是普通文件");
    row("no file on a disk", K::write_not_regular, {list, "not_on_disk"},
        "cannot write default.xml: it is not a file on a disk",
        "无法写入 default.xml：它不是磁盘上的文件");
    row("a lock file that is a socket", K::lock_not_regular, {list, ".default.xml.vessik.lock", "socket"},
        "cannot lock default.xml: .default.xml.vessik.lock is a socket, not a regular file",
        "无法锁定 default.xml：锁文件 .default.xml.vessik.lock 是套接字，不是普通文件");
    row("another user's link", K::read_foreign_link, {list, "4242"},
        "cannot read default.xml: it is a symbolic link of another user (user id 4242); only links of your own or of "
        "root are followed",
        "无法读取 default.xml：它是另一个用户（用户 ID 4242）的符号链接；只跟随你自己或 root 的符号链接");
    row("another user's link on the way", K::change_foreign_link_on_the_way, {list, "/srv/l", "4242"},
        "cannot change default.xml: /srv/l, on the way to it, is a symbolic link of another user (user id 4242); only "
        "links of your own or of root are followed",
        "无法修改 default.xml：通往它的路径上的 /srv/l 是另一个用户（用户 ID 4242）的符号链接；只跟随你自己或 root 的符号链接");
    row("lock held a second", K::lock_held, {list, ".default.xml.vessik.lock", "1"},
        "cannot change default.xml: another program has held its lock (.default.xml.vessik.lock) for 1 second",
        "无法修改 default.xml：它的锁（.default.xml.vessik.lock）已被另一个程序占用了 1 秒");
    row("lock held by flock", K::lock_held_by, {list, ".default.xml.vessik.lock", "0.2", "flock", "1234"},
        "cannot change default.xml: another program has held its lock (.default.xml.vessik.lock) for 0.2 seconds; it "
        "is held by flock (process 1234)",
        "无法修改 default.xml：它的锁（.default.xml.vessik.lock）已被另一个程序占用了 0.2 秒；占用它的是 flock（进程 1234）");
    row("lock held by a process", K::lock_held_by_process, {list, ".l", "2", "99"},
        "cannot change default.xml: another program has held its lock (.l) for 2 seconds; it is held by process 99",
        "无法修改 default.xml：它的锁（.l）已被另一个程序占用了 2 秒；占用它的是进程 99");
    row("changing all the time", K::change_keeps_changing, {list},
        "cannot change default.xml: another program keeps changing it at the same time",
        "无法修改 default.xml：另一个程序同时也在不停地修改这个文件");
    row("malformed", K::list_malformed, {list, "3", "5", "mismatched tag"},
        "default.xml is not a valid list: mismatched tag at line 3, column 5",
        "default.xml 不是有效的列表（第 3 行第 5 列）：mismatched tag");
    row("an unread DTD's default", K::list_entry_default_in_external_dtd, {list, "2", "1", "FilePath", "x.dtd"},
        "default.xml is not a valid list: an OpenFile has no FilePath, and the external DTD x.dtd, which is never "
        "read, may give it one at line 2, column 1",
        "default.xml 不是有效的列表（第 2 行第 1 列）：某个 OpenFile 没有 FilePath，而外部 DTD x.dtd 可能会给它一个，但外部 DTD 从不读取");
    row("a named external entity", K::list_external_entity_named, {list, "4", "9", "e", "/etc/passwd"},
        "default.xml is not a valid list: the entity &e; stands for the file /etc/passwd, which is never read at line "
        "4, column 9",
        "default.xml 不是有效的列表（第 4 行第 9 列）：实体 &e; 指向文件 /etc/passwd，但该文件从不读取");
    row("too big", K::list_too_big, {list, "70000000", "64"},
        "default.xml is not a valid list: it is 70000000 bytes long, more than the 64 MiB a list may be",
        "default.xml 不是有效的列表：它有 70000000 字节，超过了列表最大允许的 64 MiB");
    row("unstorable", K::save_unstorable, {"/a\x01", list},
        "cannot save \"/a\x01\" in default.xml: it holds a character the list cannot store",
        "无法将“/a\x01”保存到 default.xml：其中含有列表无法存储的字符");
    row("move: ambiguous", K::move_ambiguous, {"/p", list, "3", "2"},
        "cannot move \"/p\": default.xml changed meanwhile and holds it 3 times, not 2; which of them to move cannot "
        "be told",
        "无法移动“/p”：default.xml 在此期间已被更改，其中这个条目有 3 个，而不是 2 个；无法确定要移动哪一个");
    row("a character GBK cannot hold", K::add_unencodable,
        {"/srv/a\xF0\xA0\x80\x80.txt", "\xF0\xA0\x80\x80", "U+20000", "7"},
        QString::fromUtf8("cannot add /srv/a\xF0\xA0\x80\x80.txt: its name holds the character \xF0\xA0\x80\x80 "
                          "(U+20000), which has no code in GBK, the Chinese encoding dropped names are carried in"),
        "无法添加 /srv/a\xF0\xA0\x80\x80.txt：其名称含有字符 \xF0\xA0\x80\x80（U+20000），该字符在 GBK 中没有编码，而拖放进来的文件名是用 GBK 这种中文编码传递的");
    row("invalid UTF-8 in a name", K::add_invalid_utf8, {"/srv/x", "5", "0xFF"},
        "cannot add /srv/x: invalid UTF-8 at byte 5 (0xFF)",
        "无法添加 /srv/x：第 5 字节处的 UTF-8 无效（0xFF）");
    row("a percent sign", K::add_bad_percent, {"file:///a%zz"},
        "cannot add file:///a%zz: it holds a \"%\" not followed by two hex digits, so the name it stands for is not "
        "known",
        "无法添加 file:///a%zz：其中的“%”后面不是两位十六进制数字，因此无法得知它代表的名称");
    row("arguments holding placeholders", K::cannot_read, {"/srv/%1 and %2", "%1"},
        "cannot read /srv/%1 and %2: %1",
        "无法读取 /srv/%1 and %2：%1");
    row("a name the list cannot store", K::add_unstorable, {"/srv/a\x01b"},
        "cannot add /srv/a\x01b: it holds a character the list cannot store",
        "无法添加 /srv/a\x01b：其中有列表无法保存的字符");
    row("the window's icon", K::icon_unreadable, {"/home/u/1.ico", "Unable to read image data"},
        "cannot load the icon /home/u/1.ico: Unable to read image data",
        "无法加载图标 /home/u/1.ico：Unable to read image data");
    row("an opened item gone", K::open_missing, {"/srv/a.txt"}, "cannot open /srv/a.txt: no such file or folder",
        "无法打开 /srv/a.txt：没有这个文件或文件夹");
    row("an empty clipboard", K::paste_no_files, {},
        "nothing to add: the clipboard holds no files (copy them in a file manager first)",
        kEmptyClipboard);
    row("a socket name too long", K::socket_name_too_long, {"/run/user/1000/x", "107"},
        "the socket name /run/user/1000/x is longer than the system allows (107 bytes)",
        "套接字名称 /run/user/1000/x 超出了系统允许的长度（107 字节）");
}

void TestFailureText::worded() {
    QFETCH(FailureKind, kind);
    QFETCH(QStringList, args);
    QFETCH(QString, english);
    QFETCH(QString, chinese);
    const Failure failure(kind, strings(args));
    QCOMPARE(vessik::failure_text(failure), english);
    {
        InChinese in_chinese(chinese_);
        QCOMPARE(vessik::failure_text(failure), chinese);
    }
    QCOMPARE(vessik::failure_text(failure), english);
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
        const Failure failure(kind, strings(args));
        const QString english = vessik::failure_text(failure);
        QString chinese;
        {
            InChinese in_chinese(chinese_);
            chinese = vessik::failure_text(failure);
        }
        for (const QString& text : {english, chinese}) {
            QVERIFY2(!text.contains(name) && !text.isEmpty(), qPrintable(name + ": " + text));
            QVERIFY2(!text.contains(QRegularExpression("%[0-9]")), qPrintable(name + ": " + text));
            QVERIFY2(text.contains("<arg") || kind == FailureKind::paste_no_files ||
                         kind == FailureKind::drop_hook_no_callback || kind == FailureKind::no_temporary_folder ||
                         kind == FailureKind::unknown_failure || kind == FailureKind::failure_not_shown,
                     qPrintable(name + ": " + text));
        }
        // The Chinese sentence is there (Chinese words or full-width punctuation), not the
        // English one, and holds the same arguments.
        QVERIFY2(chinese != english || kind == FailureKind::cannot_serve_pipe, qPrintable(name + ": " + chinese));
        QVERIFY2(chinese.contains(QRegularExpression("[\\x{3000}-\\x{303f}\\x{4e00}-\\x{9fff}\\x{ff00}-\\x{ffef}]")) || kind == FailureKind::cannot_serve_pipe,
                 qPrintable(name + ": " + chinese));
        for (int i = 1; i <= 6; ++i) {
            const QString arg = QString("<arg%1>").arg(i);
            QVERIFY2(chinese.count(arg) == english.count(arg), qPrintable(name + ": " + arg + " in " + chinese));
        }
    }
}

QTEST_GUILESS_MAIN(TestFailureText)
#include "test_failure_text.moc"

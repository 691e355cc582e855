#pragma once
// Working directories, list files and the panel, as the tests set them up.

#include <QCursor>
#include <QDesktopServices>
#include <QDir>
#include <QEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <cstdio>
#include <memory>

#include "list/listfile.h"
#include "panel/panel.h"

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fixture {

#ifdef _WIN32
// [quirk: wine] Under wine the QT_* variables of the Unix side do not reach the program, so
// the offscreen platform CTest asks for is set here before Qt starts.
inline const bool kOffscreen = [] {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    return true;
}();
#endif

// The list is written with the platform's line ends.
#ifdef _WIN32
inline constexpr char kLineEnd[] = "\r\n";
#else
inline constexpr char kLineEnd[] = "\n";
#endif

// The bytes the list holds for text with "\n" line ends.
inline QByteArray as_written(QByteArray text) { return text.replace("\n", kLineEnd); }

// Paths as the desktop shell gives them, with the platform's separator; tests spell them with '/'.
inline QString native(const QString& path) { return QDir::toNativeSeparators(path); }
inline QStringList native_all(const QStringList& paths) {
    QStringList out;
    for (const QString& p : paths) out << native(p);
    return out;
}
// The other platform's separator, an ordinary character here.
inline constexpr QChar kOtherSeparator = vessik::kSeparator == u'/' ? u'\\' : u'/';

inline QByteArray list_of(const QStringList& paths) {
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    if (paths.isEmpty()) return xml + "<settings/>\n";
    xml += "<settings>\n";
    int id = 0;
    for (const QString& p : paths)
        xml += "\t<OpenFile id=\"" + QByteArray::number(++id) + "\" FilePath=\"" + p.toUtf8() + "\"/>\n";
    return xml + "</settings>\n";
}

inline QByteArray slurp(const QString& name) {
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Every name in the working directory, hidden ones too, sorted.
inline QStringList files_here() { return QDir().entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

inline void put(const QString& name, const QByteArray& bytes) {
    QFile f(name);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
}

// Labels in column order, hidden ones included.
inline QList<QLabel*> labels() {
    QList<QLabel*> out;
    QLayout* layout = vessik::panel()->layout();
    for (int i = 0; i < layout->count(); ++i) out << qobject_cast<QLabel*>(layout->itemAt(i)->widget());
    return out;
}

inline QStringList texts() {
    QStringList out;
    for (QLabel* l : labels()) out << l->text();
    return out;
}

// A fresh working directory while alive, as the program resolves its files against it.
struct TempCwd {
    QTemporaryDir dir;
    QString home = QDir::currentPath();
    TempCwd() {
        if (!dir.isValid() || !QDir::setCurrent(dir.path())) qFatal("cannot make a working directory");
    }
    ~TempCwd() { QDir::setCurrent(home); }
    TempCwd(const TempCwd&) = delete;
    TempCwd& operator=(const TempCwd&) = delete;
};

// A file of the source tree. A Windows build made on Linux and run under wine
// sees the tree's Unix path on wine's Z: drive.
inline QString source_file(const QString& relative) {
    QString dir = QStringLiteral(VESSIK_SOURCE_DIR);
#ifdef _WIN32
    if (dir.startsWith(u'/')) dir.prepend(QStringLiteral("Z:"));
#endif
    return dir + u'/' + relative;
}

// The working directory with the project's icon, and the panel made in it.
struct WorkDir {
    TempCwd cwd;
    std::unique_ptr<QWidget> window;  // gone before the directory

    WorkDir() { QFile::copy(source_file("resources/1.ico"), "1.ico"); }
    // The start-up sequence up to the event loop, shown so the layout is real.
    void start(const QByteArray& list) {
        put("default.xml", list);
        window = vessik::make_panel();
        vessik::Readxml();
        vessik::start_following();
        window->show();
        QCursor::setPos(window->mapToGlobal(QPoint(-100, -100)));  // where an earlier test left it, it would hover a line
        settle();
    }
    static void settle() {
        vessik::panel()->layout()->activate();
        QCoreApplication::processEvents();
    }
};


// The pointer entering w, as the window system reports it.
inline void enter(QWidget* w) {
    QEnterEvent e(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QCoreApplication::sendEvent(w, &e);
}

// Files of these names in the working directory, by their native full paths.
inline QStringList existing_files(const QStringList& names) {
    QStringList paths;
    for (const QString& n : names) {
        put(n, "x");
        paths << native(QDir::current().absoluteFilePath(n));
    }
    return paths;
}

// Where no line is: left of the centred column of short names.
inline const QPoint kOffLines(2, 300);

// The pointer to p of the panel, as the window system moves it: Qt sends the
// enter and leave to whatever is there.
inline void pointer_to(QPoint p) {
    QCursor::setPos(vessik::panel()->mapToGlobal(p));
    QCoreApplication::processEvents();
}

// A press and release of button at p of the panel, with the pointer there.
inline void click_at(Qt::MouseButton button, QPoint p) {
    pointer_to(p);
    QTest::mouseClick(vessik::panel()->windowHandle(), button, Qt::NoModifier, p);
    WorkDir::settle();
}

// The texts of the lines that reach into the panel, top to bottom.
inline QStringList in_sight() {
    QStringList out;
    for (QLabel* l : labels())
        if (l->isVisible() && l->geometry().intersects(vessik::panel()->rect())) out << l->text();
    return out;
}

// Stands in for the desktop shell while alive: records what it was asked to open.
class Shell : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
    Shell() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~Shell() override { QDesktopServices::unsetUrlHandler("file"); }
public slots:
    void open(const QUrl& url) { opened << url; }
};

#ifdef _WIN32
inline int fd_dup(int fd) { return _dup(fd); }
inline int fd_dup2(int from, int to) { return _dup2(from, to); }
inline int fd_close(int fd) { return _close(fd); }
inline int fd_of(std::FILE* f) { return _fileno(f); }
#else
inline int fd_dup(int fd) { return dup(fd); }
inline int fd_dup2(int from, int to) { return dup2(from, to); }
inline int fd_close(int fd) { return close(fd); }
inline int fd_of(std::FILE* f) { return fileno(f); }
#endif

// Captures what is written to stderr while alive (the failure boundary writes there).
class StderrCapture {
public:
    StderrCapture() {
        std::fflush(stderr);
        saved_ = fd_dup(2);
        file_ = std::tmpfile();
        fd_dup2(fd_of(file_), 2);
    }
    ~StderrCapture() {
        restore();
        std::fclose(file_);
    }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;
    QByteArray text() {
        restore();
        std::rewind(file_);
        QByteArray out;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, file_)) > 0;) out.append(buf, static_cast<int>(n));
        return out;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        fd_dup2(saved_, 2);
        fd_close(saved_);
        saved_ = -1;
    }
    int saved_ = -1;
    std::FILE* file_ = nullptr;
};

}  // namespace fixture

// Entries as a failed comparison prints them, found by QTest through the namespace.
namespace vessik::list {
inline char* toString(const Entry& e) {
    return qstrdup(("{id \"" + e.id + "\", FilePath \"" + e.file_path + "\"}").c_str());
}
inline char* toString(const std::vector<Entry>& entries) {
    std::string text = std::to_string(entries.size()) + " entries";
    for (const Entry& e : entries) {
        const std::unique_ptr<char[]> one(toString(e));
        text += (&e == &entries.front() ? ": " : ", ") + std::string(one.get());
    }
    return qstrdup(text.c_str());
}
}  // namespace vessik::list

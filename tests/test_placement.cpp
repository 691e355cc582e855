// The panel's place after the screens change: where it may stay, and where it goes.
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <optional>
#include <qpa/qplatformscreen.h>
#include <qpa/qwindowsysteminterface.h>

#include "panel/placement.h"

// Test data columns hold their values through Qt's metatype system, and this makes the list of
// screen areas known to it. It has to stand at global scope, ahead of the first addColumn or
// QFETCH that uses the type.
Q_DECLARE_METATYPE(std::vector<QRect>)

namespace {

// A monitor as the window system reports one, plugged in and resized by the test.
class FakeScreen : public QPlatformScreen {
public:
    explicit FakeScreen(const QRect& geometry) : geometry_(geometry) {}
    QRect geometry() const override { return geometry_; }
    int depth() const override { return 32; }
    QImage::Format format() const override { return QImage::Format_ARGB32_Premultiplied; }
    void resize(const QRect& geometry) {
        geometry_ = geometry;
        QWindowSystemInterface::handleScreenGeometryChange(screen(), geometry, geometry);
    }

private:
    QRect geometry_;
};

// The wait for the screens to settle, as the window's screen watch has it.
QTimer* settle_wait(QWidget& window) { return window.findChild<QTimer*>(QStringLiteral("screen-settle")); }

}  // namespace

class TestPlacement : public QObject {
    Q_OBJECT
private slots:
    void after_change_data() {
        using Areas = std::vector<QRect>;
        QTest::addColumn<Areas>("available");  // after the change, the primary first
        QTest::addColumn<QRect>("frame");      // where the window was
        QTest::addColumn<QMargins>("margins");
        QTest::addColumn<bool>("stays");
        QTest::addColumn<QPoint>("place");
        const QMargins bare;                       // no window manager
        const QMargins framed(0, 32, 5, 5);        // title bar and borders
        // QMargins counts left, top, right, bottom, so outer is 260 + 0 + 5 = 265 wide and 600 +
        // 32 + 5 = 637 high. The 265 subtracted in the expected places is this width.
        const QSize content(260, 600), outer = content.grownBy(framed);
        // Fills the column in rows that stay; after_change returns before it would be compared.
        const QPoint none;

        // X11: no taskbar reserved here; Windows: a 40 px taskbar at the foot.
        QTest::newRow("X11 1920x1080 -> 1366x768: to the top right")
            << Areas{{0, 0, 1366, 768}} << QRect({1655, 88}, content) << bare << false << QPoint(1366 - 265, 88);
        QTest::newRow("X11 1920x1080 -> 1366x768 under a window manager")
            << Areas{{0, 0, 1366, 768}} << QRect({1655, 88}, outer) << framed << false << QPoint(1366 - 265, 88);
        // The lower edge, 88 + 637 = 725, still fits into the 728 pixels above the taskbar.
        QTest::newRow("Windows 1920x1080 -> 1366x768 with taskbar")
            << Areas{{0, 0, 1366, 728}} << QRect({1655, 88}, outer) << framed << false << QPoint(1366 - 265, 88);
        // 1101 + 265 = 1366 lies inside 1920, so the panel is not sent on to the wider screen's
        // right edge at 1655.
        QTest::newRow("X11 1366x768 -> 1920x1080: where it was")
            << Areas{{0, 0, 1920, 1080}} << QRect({1101, 88}, outer) << framed << true << none;

        QTest::newRow("laptop with a monitor on its right: on the monitor, it stays")
            << Areas{{0, 0, 1366, 768}, {1366, 0, 1920, 1080}} << QRect({2295, 88}, outer) << framed << true << none;
        QTest::newRow("X11 the right-hand monitor unplugged: onto the laptop")
            << Areas{{0, 0, 1366, 768}} << QRect({2295, 88}, outer) << framed << false << QPoint(1101, 88);
        QTest::newRow("Windows the right-hand monitor unplugged: onto the laptop")
            << Areas{{0, 0, 1366, 728}} << QRect({2295, 88}, outer) << framed << false << QPoint(1101, 88);
        QTest::newRow("Windows the left-hand monitor unplugged: onto the primary")
            << Areas{{0, 0, 1920, 1040}} << QRect({-600, 200}, outer) << framed << false << QPoint(1655, 88);
        // The frame runs from 1200 to 1464 and crosses the border at 1366. Both halves are
        // visible, but no single area holds the whole, so it moves. The expected 2295 is not the
        // second monitor's right edge, which would give 3286 - 265 = 3021.
        QTest::newRow("across two monitors that remain: to the built-in place")
            << Areas{{0, 0, 1366, 768}, {1366, 0, 1920, 1080}} << QRect({1200, 88}, outer) << framed << false
            << QPoint(2295, 88);

        QTest::newRow("moved by the user, still whole: stays")
            << Areas{{0, 0, 1366, 768}} << QRect({100, 100}, outer) << framed << true << none;
        // 1101 + 265 = 1366 and 131 + 637 = 768: a frame that touches the edges counts as whole.
        QTest::newRow("moved to the very corner, still whole: stays")
            << Areas{{0, 0, 1366, 768}} << QRect({1366 - 265, 768 - 637}, outer) << framed << true << none;
        // 420 + 637 = 1057 passes the new foot at 1040 by 17 pixels. The panel is placed afresh,
        // not just pushed up by those 17.
        QTest::newRow("moved low, then a taskbar takes the foot: to the top right")
            << Areas{{0, 0, 1920, 1040}} << QRect({1655, 420}, outer) << framed << false << QPoint(1655, 88);
        QTest::newRow("one pixel off the right edge: placed")
            << Areas{{0, 0, 1366, 768}} << QRect({1102, 88}, outer) << framed << false << QPoint(1101, 88);

        // A scale change shrinks or grows the screen in device-independent pixels.
        QTest::newRow("2560x1440 100 % -> 150 %: top right of 1707x960")
            << Areas{{0, 0, 1707, 960}} << QRect({2295, 88}, outer) << framed << false << QPoint(1707 - 265, 88);
        QTest::newRow("Windows 1920x1080 100 % -> 125 %: top right of 1536x864 less taskbar")
            << Areas{{0, 0, 1536, 824}} << QRect({1655, 88}, outer) << framed << false << QPoint(1536 - 265, 88);
        QTest::newRow("2560x1440 150 % -> 100 %: where it was")
            << Areas{{0, 0, 2560, 1440}} << QRect({1442, 88}, outer) << framed << true << none;
    }
    void after_change() {
        QFETCH(std::vector<QRect>, available);
        QFETCH(QRect, frame);
        QFETCH(QMargins, margins);
        QFETCH(bool, stays);
        QFETCH(QPoint, place);
        // An empty result means the window stays. The primary is taken with front(), so a row must
        // list at least one area.
        const std::optional<QPoint> got = vessik::place_after_change(available, available.front(), frame, margins);
        QCOMPARE(got.has_value(), !stays);
        if (stays) return;
        QCOMPARE(*got, place);
        // Wherever it goes, one screen holds all of it.
        const QRect moved(*got, frame.size());
        QVERIFY(std::any_of(available.begin(), available.end(), [&](const QRect& a) { return a.contains(moved); }));
    }

    // A change of the work area alone (a taskbar appearing) re-places a window it now
    // leaves partly off screen. The wait for the screens to settle then ends: a window
    // the user parks half off screen afterwards is left there.
    void work_area_change_replaces_once() {
        QScreen* screen = QGuiApplication::primaryScreen();
        const QRect area = screen->availableGeometry();
        QWidget window;
        window.resize(200, 200);
        const QPoint parked(area.right() - 50, area.top() + 10);
        window.move(parked);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        vessik::keep_on_screen(window);
        QTimer* settle = settle_wait(window);
        QVERIFY(settle);
        int fired = 0;
        connect(settle, &QTimer::timeout, this, [&] { ++fired; });
        emit screen->availableGeometryChanged(area);
        QTRY_VERIFY(window.pos() != parked);
        QVERIFY(area.contains(window.frameGeometry()));
        QCOMPARE(fired, 1);

        window.move(parked);
        QTRY_COMPARE(window.pos(), parked);
        // Nothing more may come of it: the wait is over, with no firing to come that
        // would move the window again or wake an idle panel.
        QVERIFY(!settle->isActive());
        QCoreApplication::processEvents();
        QCOMPARE(fired, 1);
        QCOMPARE(window.pos(), parked);
    }

    // Every line in sight on the screen: lower only where the built-in height cannot fit.
    void size_data() {
        using Areas = std::vector<QRect>;
        QTest::addColumn<Areas>("available");  // the primary first
        QTest::addColumn<QMargins>("frame");
        QTest::addColumn<QSize>("size");
        const QMargins bare, framed(0, 32, 5, 5);
        QTest::newRow("2560x1440: the built-in size") << Areas{{0, 0, 2560, 1440}} << framed << QSize(260, 600);
        QTest::newRow("1920x1080: placed elsewhere, the built-in size") << Areas{{0, 0, 1920, 1080}} << framed
                                                                         << QSize(260, 600);
        QTest::newRow("1920x1080 at 200 %: 960x540, the area's height less the frame")
            << Areas{{0, 0, 960, 540}} << framed << QSize(260, 540 - 37);
        QTest::newRow("960x540 bare: the whole height") << Areas{{0, 0, 960, 540}} << bare << QSize(260, 540);
        QTest::newRow("1366x768 at 150 % with a taskbar: 911x472") << Areas{{0, 0, 911, 472}} << framed
                                                                    << QSize(260, 472 - 37);
        QTest::newRow("exactly the built-in height and frame") << Areas{{0, 0, 1000, 637}} << framed
                                                                << QSize(260, 600);
        QTest::newRow("a low primary beside a monitor that holds the built-in place")
            << Areas{{0, 0, 960, 540}, {960, 0, 2560, 1440}} << framed << QSize(260, 600);
    }
    void size() {
        QFETCH(std::vector<QRect>, available);
        QFETCH(QMargins, frame);
        QFETCH(QSize, size);
        const QSize got = vessik::panel_size(available, available.front(), frame);
        QCOMPARE(got, size);
        // At its place the whole window is on one of the areas.
        const QRect window(vessik::panel_place(available, available.front(), got, frame), got.grownBy(frame));
        QVERIFY(std::any_of(available.begin(), available.end(), [&](const QRect& a) { return a.contains(window); }));
    }

    // A monitor plugged in while the panel runs is followed for its own changes: the
    // window parked on it is brought back on screen when that monitor alone shrinks.
    void added_screen_followed() {
        const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
        QWidget window;
        window.resize(200, 200);
        window.move(primary.topLeft() + QPoint(10, 10));
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        vessik::keep_on_screen(window);
        QTimer* settle = settle_wait(window);
        QVERIFY(settle);

        // Beside the primary, not over it: only the new monitor's own signals tell of its change.
        const QRect monitor(primary.right() + 1, primary.top(), 1000, 800);
        auto* plugged = new FakeScreen(monitor);  // the window system's: Qt deletes it on removal
        QWindowSystemInterface::handleScreenAdded(plugged);
        QCOMPARE(QGuiApplication::screens().size(), 2);
        QVERIFY(settle->isActive());
        QTRY_VERIFY(!settle->isActive());
        const QPoint parked = monitor.topLeft() + QPoint(100, 100);
        window.move(parked);
        QTRY_COMPARE(window.pos(), parked);
        QVERIFY(monitor.contains(window.frameGeometry()));

        plugged->resize(QRect(monitor.topLeft(), QSize(150, 150)));
        QTRY_VERIFY(primary.contains(window.frameGeometry()));
        QWindowSystemInterface::handleScreenRemoved(plugged);
    }
};

QTEST_MAIN(TestPlacement)
#include "test_placement.moc"

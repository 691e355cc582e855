// The least a Qt 6 panel can be: a window titled "Vessik", the panel's size, one label.
#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Vessik"));
    window.resize(260, 600);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("label")));
    layout->addStretch();
    window.show();
    return app.exec();
}

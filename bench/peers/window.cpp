// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up peer: a plain Qt 6 program that shows a window with five tabs, one of them
// holding a font combo, and ends once the window has painted itself, as vellumark-bench
// start-up does.
#include <QApplication>
#include <QFontComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace {

class Window final : public QMainWindow {
public:
    Window() {
        auto* tabs = new QTabWidget(this);
        setCentralWidget(tabs);
        auto* editor = new QWidget;
        auto* layout = new QVBoxLayout(editor);
        layout->addWidget(new QFontComboBox);
        layout->addStretch();
        tabs->addTab(editor, QStringLiteral("Editor"));
        for (int tab = 2; tab <= 5; ++tab) {
            tabs->addTab(new QLabel(QStringLiteral("Tab %1").arg(tab)),
                         QStringLiteral("Tab %1").arg(tab));
        }
        setGeometry(100, 100, 1200, 800);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        QMainWindow::paintEvent(event);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTimer::singleShot(std::chrono::seconds(30), &app, [] { QCoreApplication::exit(1); });
    Window window;
    window.show();
    return QApplication::exec();
}

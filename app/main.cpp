#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName("Lumivant");
    QMainWindow window;
    window.setWindowTitle("Lumivant");
    window.resize(1280, 800);
    window.show();
    return QApplication::exec();
}

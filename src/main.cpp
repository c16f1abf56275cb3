#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Vornix时间"));
    window.setGeometry(50, 50, 672, 422);
    window.show();
    return app.exec();
}

#include "race/Unit1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kriechderby"));
    QApplication::setApplicationDisplayName(QStringLiteral("Kriechderby"));

    TForm1 Form1;
    Form1.show();
    return QApplication::exec();
}

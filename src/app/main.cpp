#include "help/Unit2.h"
#include "race/Unit1.h"
#include "app/application.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    setUpApplication();

    TForm1 Form1;
    TForm2 Form2(&Form1);
    Form1.setHelpWindow(&Form2);
    Form1.show();
    return QApplication::exec();
}

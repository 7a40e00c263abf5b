// OvSentry: directory monitoring with direct backup.
#include "forms/DirectMain.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TMainForm form;
    form.show();
    return app.exec();
}

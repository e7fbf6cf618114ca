#include "planner/AboutUnit.h"
#include "planner/MainUnit.h"
#include "planner/SharedResourcesUnit.h"

#include <QApplication>

#include <memory>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);

    // The main window is a top-level window with its own taskbar button.
    // It is made first: its creation opens the database.
    auto mainForm = std::make_unique<TMainForm>();
    MainForm = mainForm.get();
    auto aboutForm = std::make_unique<TAboutForm>();
    AboutForm = aboutForm.get();
    auto settings = std::make_unique<TSharedResourcesModule>();
    SharedResourcesModule = settings.get();

    mainForm->show();
    return app.exec();
}

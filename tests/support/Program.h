#pragma once

#include "planner/AboutUnit.h"
#include "planner/MainUnit.h"
#include "planner/SharedResourcesUnit.h"

#include <QtGlobal>

#include <memory>

namespace testsupport {

// The three objects of start-up, made in the program's order (the main
// window first: its creation opens the database beside the program), and
// freed in the reverse order.
class Program
{
public:
    Program()
    {
        main = std::make_unique<TMainForm>();
        MainForm = main.get();
        about = std::make_unique<TAboutForm>();
        AboutForm = about.get();
        settings = std::make_unique<TSharedResourcesModule>();
        SharedResourcesModule = settings.get();
    }
    ~Program()
    {
        SharedResourcesModule = nullptr;
        settings.reset();
        AboutForm = nullptr;
        about.reset();
        MainForm = nullptr;
        main.reset();
    }
    Program(const Program &) = delete;
    Program &operator=(const Program &) = delete;

    // A control of the main window by its object name; a missing one ends
    // the test program.
    template<typename T> T *find(const char *name) const
    {
        T *widget = main->findChild<T *>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }

    std::unique_ptr<TMainForm> main;
    std::unique_ptr<TAboutForm> about;
    std::unique_ptr<TSharedResourcesModule> settings;
};

} // namespace testsupport

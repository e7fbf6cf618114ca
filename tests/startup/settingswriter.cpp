// A second copy of the program as far as the per-user settings go: it writes
// one of the two settings over and over, for the case of two processes that
// write at the same time.
//
//   settings-writer <settings folder> <setting name> <number of writes>
//
// Once set up it says "ready" on its standard output and waits for a line on
// its standard input, then writes the setting true
// and false by turns, ending with true. Before each write, and at the end, it
// reads the setting back: no other process writes this one, so it must hold
// what was written last. Exit code 0; 1 when a value written was lost; 2 when
// a write failed; 3 for wrong arguments.

#include "planner/SharedResourcesUnit.h"

#include <QCoreApplication>
#include <QSettings>

#include <cstdio>
#include <exception>
#include <functional>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 4)
        return 3;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromLocal8Bit(argv[1]));
    const QByteArray name = argv[2];
    const int writes = QByteArray(argv[3]).toInt();

    TSharedResourcesModule settings;
    std::function<bool()> read;
    std::function<void(bool)> write;
    if (name == "DontPromptPlanCopy") {
        read = [&] { return settings.DontPromptPlanCopy(); };
        write = [&](bool value) { settings.setDontPromptPlanCopy(value); };
    } else if (name == "DontPromptTestCopy") {
        read = [&] { return settings.DontPromptTestCopy(); };
        write = [&](bool value) { settings.setDontPromptTestCopy(value); };
    } else {
        return 3;
    }

    bool written = read();
    std::printf("ready\n");
    std::fflush(stdout);
    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    int lost = 0;
    try {
        for (int left = writes; left > 0; --left) {
            if (read() != written)
                ++lost;
            written = left % 2 == 1;
            write(written);
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    if (read() != written)
        ++lost;
    std::printf("%d of %d writes of %s lost\n", lost, writes, name.constData());
    return lost == 0 ? 0 : 1;
}

/*
 * Reads flag and value pairs into build options, runs the build, and exits 2 on missing options, 1
 * when the build throws, 0 otherwise.
 */
#include "tools/kb/KnowledgeBaseBuilder.h"

#include <cstring>
#include <iostream>

int main(int argc, char **argv)
{
    kb::BuildOptions options;
    // Arguments go in pairs, so an unknown flag skips its value and a last flag without one is
    // ignored: with argc 4, i=3 stops.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--attack"))
            options.attackJson = argv[i + 1];
        else if (!std::strcmp(argv[i], "--atomics"))
            options.atomicsDir = argv[i + 1];
        else if (!std::strcmp(argv[i], "--out"))
            options.outputPath = argv[i + 1];
    }
    if (options.attackJson.empty() || options.atomicsDir.empty() || options.outputPath.empty()) {
        std::cerr << "usage: korvane-kb --attack <enterprise-attack.json> --atomics <atomics folder> --out <file>\n";
        return 2;
    }
#ifndef _WIN32
    // Set up before the build starts, so a signal during it removes the unfinished file.
    kb::removeUnfinishedOutputOnSignal();
#endif
    try {
        kb::build(options);
    } catch (const std::exception &e) {
        std::cerr << "korvane-kb: " << e.what() << '\n';
        return 1;
    }
    return 0;
}

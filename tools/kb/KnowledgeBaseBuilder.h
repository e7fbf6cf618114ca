#pragma once

#include <functional>
#include <string>

namespace kb {

struct BuildOptions
{
    std::string attackJson;  // enterprise-attack.json
    std::string atomicsDir;  // the Atomic Red Team "atomics" folder
    std::string outputPath;  // the database file to write
    std::string schemaPath = KORVANE_SCHEMA_SQL_PATH;
    // Called once the new file is finished, just before the output path is
    // checked again and the file takes its place: a test changes the path
    // there, as another program might while the build runs.
    std::function<void()> beforeReplacingOutput;
};

// Builds the knowledge base. Throws std::runtime_error with a message naming
// the file at fault; no output file is left behind on failure. An output
// path that is not a regular file (after following links) is refused and
// left as it is. On Windows, the unfinished file of a build that was ended
// from outside is removed by the next build of the same output.
void build(const BuildOptions &options);

#ifndef _WIN32
// Makes every signal that would end the process and can be caught (unless
// it is ignored) remove the unfinished file of a running build before it
// ends the process as it would have. SIGXFSZ is ignored: a write past the
// file-size limit fails, and the build with it, naming the output.
void removeUnfinishedOutputOnSignal();
#endif

} // namespace kb

#pragma once

#include <csignal>
#include <sys/resource.h>

namespace testsupport {

// While this lives, no file of the process may grow past `bytes`: a write
// beyond fails as on a full disk (EFBIG, with the signal that would end the
// process ignored).
struct FileSizeLimit
{
    explicit FileSizeLimit(rlim_t bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &previous);
        rlimit limit = previous;
        limit.rlim_cur = bytes;
        active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

    rlimit previous{};
    bool active = false;
};

} // namespace testsupport

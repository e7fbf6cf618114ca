#pragma once

// Ways to make writing a file fail, for the cases that show what a failed
// write leaves behind.

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#ifdef __linux__
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#endif

namespace testsupport {

// Makes a file unwritable (or writable again), even for the super-user: it
// can be neither changed nor replaced nor removed. False when the file is
// missing or its file system cannot do this.
inline bool setImmutable(const QString &path, bool immutable)
{
    if (!QFileInfo::exists(path))
        return false;
    QProcess chattr;
    chattr.setStandardOutputFile(QProcess::nullDevice());
    chattr.setStandardErrorFile(QProcess::nullDevice());
    chattr.start(QStringLiteral("chattr"), {immutable ? QStringLiteral("+i") : QStringLiteral("-i"), path});
    return chattr.waitForFinished() && chattr.exitStatus() == QProcess::NormalExit && chattr.exitCode() == 0;
}

#ifdef __linux__
// The capabilities that let a program pass over permission bits.
constexpr int PermissionOverrides[] = {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER};

inline bool hasEffectiveCapability(int capability)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    return ::syscall(SYS_capget, &header, data) == 0
           && (data[CAP_TO_INDEX(capability)].effective & CAP_TO_MASK(capability)) != 0;
}
#endif

// Whether a child process of this one can be made to meet the permission
// bits of files and folders as any user does (see honourPermissionBits). An
// ordinary user's children always can; the super-user's, where the
// capabilities that pass over those bits are out of their reach already, or
// where this process may take them out of it (CAP_SETPCAP).
inline bool childrenCanHonourPermissionBits()
{
    if (::getuid() != 0 && ::geteuid() != 0)
        return true;
#ifdef __linux__
    for (const int capability : PermissionOverrides) {
        if (::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1 && !hasEffectiveCapability(CAP_SETPCAP))
            return false;
    }
    return true;
#else
    return false;
#endif
}

// For a child process, between its fork and the start of its program (in a
// QProcess child modifier): the program then meets the permission bits of
// files and folders as any user does, so that a read-only file or folder
// refuses its writes also where the tests run as the super-user, whose
// capabilities pass over those bits. The program keeps its user: it still
// owns what the test made. False where this cannot be done.
inline bool honourPermissionBits()
{
#ifdef __linux__
    // Capabilities an ordinary user's program can hold only ambiently.
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    if (::getuid() != 0 && ::geteuid() != 0)
        return true;
    // The super-user's program is given every capability of the bounding
    // set, and of the inheritable one, when it starts: the ones that pass
    // over permission bits leave both.
    for (const int capability : PermissionOverrides) {
        if (::prctl(PR_CAPBSET_READ, capability, 0, 0, 0) == 1 && ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0)
            return false;
    }
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    for (__user_cap_data_struct &set : data)
        set.inheritable = 0;
    return ::syscall(SYS_capset, &header, data) == 0;
#else
    return ::getuid() != 0 && ::geteuid() != 0;
#endif
}

// While this lives, no file of the process may grow past `bytes`: a write
// beyond fails as on a full disk (EFBIG), as long as the program ignores the
// signal that would end it (SIGXFSZ), as it does from its start.
struct FileSizeLimit
{
    explicit FileSizeLimit(rlim_t bytes)
    {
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

// While this lives, a writer comes to the named pipe at `path` every two
// seconds and goes again at once. An open of the pipe for reading, which
// waits for a writer, then ends, and a case that would hang fails instead.
// visits() counts the writers that found a reader waiting.
class PipeVisits
{
public:
    explicit PipeVisits(const QString &path)
        : m_pipe(QFile::encodeName(path))
        , m_writer([this] { visitEveryTwoSeconds(); })
    {
    }
    ~PipeVisits()
    {
        m_done = true;
        m_writer.join();
    }
    PipeVisits(const PipeVisits &) = delete;
    PipeVisits &operator=(const PipeVisits &) = delete;

    int visits() const { return m_visits; }

private:
    void visitEveryTwoSeconds()
    {
        while (!m_done) {
            for (int i = 0; i < 40 && !m_done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            // Without a reader the open fails at once (it never waits).
            const int writer = m_done ? -1 : ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ++m_visits;
                ::close(writer);
            }
        }
    }

    const QByteArray m_pipe;
    std::atomic<bool> m_done = false;
    std::atomic<int> m_visits = 0;
    std::thread m_writer; // last: it starts once the rest is made
};

} // namespace testsupport

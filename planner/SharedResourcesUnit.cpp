#include "planner/SharedResourcesUnit.h"

#include "platform/Files.h"

#include <QSettings>

#include <stdexcept>

#ifdef Q_OS_WIN
#include <memory>
#else
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <thread>
#endif

TSharedResourcesModule *SharedResourcesModule = nullptr;

namespace {

const QString Organisation = QStringLiteral("Korvane");
const QString Section = QStringLiteral("Korvane");

// Read form: a number other than 0 is true; anything else (no value, text
// that is not a decimal number) is false.
bool isTrue(const QString &text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);
    return ok && number != 0;
}

#ifdef Q_OS_WIN

// A registry value: a 32-bit integer by its number, a string by its text.
bool readsTrue(const QVariant &value)
{
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::ULongLong)
        return value.toLongLong() != 0;
    return isTrue(value.toString());
}

// The key HKEY_CURRENT_USER\SOFTWARE\Korvane itself (an organisation-only
// QSettings would use its OrganizationDefaults subkey instead). The registry
// takes each value at once, so a fresh view reads what is stored.
std::unique_ptr<QSettings> openSettings()
{
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\") + Organisation,
                                       QSettings::NativeFormat);
}

bool readValue(const QString &name)
{
    const auto settings = openSettings();
    settings->sync();
    return readsTrue(settings->value(Section + QLatin1Char('/') + name));
}

void writeValue(const QString &name, bool value)
{
    const auto settings = openSettings();
    settings->setValue(Section + QLatin1Char('/') + name, value ? QStringLiteral("1") : QStringLiteral("0"));
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error(QStringLiteral("Failed to write the setting %1 to %2")
                                     .arg(name, settings->fileName())
                                     .toStdString());
}

#else

// Elsewhere the values live in a small file of Korvane's own, in the place
// where Qt keeps the organisation's per-user settings:
//
//   [Korvane]
//   DontPromptPlanCopy=1
//   DontPromptTestCopy=0
//
// It is read and written here rather than through QSettings: QSettings keeps
// one view of the file per process and still holds a change it could not
// write, where later reads see it and a later access writes it after all.

// The two names, in the order a write puts them in.
const QStringList Names = {QStringLiteral("DontPromptPlanCopy"), QStringLiteral("DontPromptTestCopy")};

// The file Korvane writes holds three short lines, 52 bytes. Saved by an
// editor, with a byte-order mark, lines ended by CR LF, blanks or a comment
// line, it stays well within a kilobyte, and no more of it is read: what
// lies past that is no setting of Korvane's, however large the file (a write
// replaces it, as it replaces any other text the file holds).
constexpr qint64 MostBytes = 1024;

// How long a write waits for another program that holds the lock.
constexpr std::chrono::seconds LockWait(10);
// A write holds the lock for milliseconds. A lock file that has stood
// unchanged for this long was left by a writer that ended while it took the
// lock (killed then, it leaves the file empty, naming no process), and a
// waiting write takes it over. QLockFile also locks the file itself while
// a running program holds it, so that lock is not removed, however old.
constexpr std::chrono::seconds StaleLockAge(2);
// A waiting write tries again at this short, steady interval until its wait
// runs out: were the pauses to grow, other programs that write all the time
// could take the lock in each of them and pass it over every time.
constexpr std::chrono::milliseconds LockRetry(10);

// The per-user settings file. A QSettings reads its file as soon as it is
// made, and opening a named pipe there would wait for ever; so the place is
// asked of a QSettings for a name that has no file, and the organisation's
// name is put in its place.
QString settingsFile()
{
    const QString standIn = QStringLiteral("Korvane settings folder");
    const QString path = QSettings(QSettings::NativeFormat, QSettings::UserScope, standIn).fileName();
    const qsizetype name = path.lastIndexOf(standIn);
    return path.left(name) + Organisation + path.mid(name + standIn.size());
}

// Takes `lock` within the wait; false, with the lock's error, when it cannot.
bool takeLock(QLockFile &lock)
{
    lock.setStaleLockTime(StaleLockAge);
    const QDeadlineTimer wait(LockWait);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || wait.hasExpired())
            return false;
        std::this_thread::sleep_for(std::min<std::chrono::nanoseconds>(LockRetry, wait.remainingTimeAsDuration()));
    }
    return true;
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

// The flags the file holds, by name. Lines outside the section, and names
// other than the two, are no settings of Korvane's; of a name given twice
// the later counts. The UTF-8 byte-order mark that some editors put at the
// head of a file they save is no part of its first line.
QMap<QString, bool> flagsIn(QByteArray contents)
{
    if (contents.startsWith("\xEF\xBB\xBF"))
        contents.remove(0, 3);
    QMap<QString, bool> flags;
    bool inSection = false;
    for (const QByteArray &text : contents.split('\n')) {
        const QByteArray line = text.trimmed();
        if (line.startsWith('[')) {
            inSection = line == '[' + Section.toUtf8() + ']';
            continue;
        }
        const qsizetype equals = line.indexOf('=');
        if (!inSection || equals < 0)
            continue;
        const QString name = QString::fromUtf8(line.left(equals).trimmed());
        if (Names.contains(name))
            flags[name] = isTrue(QString::fromUtf8(line.mid(equals + 1)));
    }
    return flags;
}

// Only a regular file is opened: opening a named pipe would wait for a
// writer, and a device could be read without end. Anything else holds no
// flags; so does a file that cannot be opened, unless `mustRead`.
QMap<QString, bool> storedFlags(const QString &path, bool mustRead)
{
    QFile file(path);
    if (!QFileInfo(path).isFile())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        if (!mustRead)
            return {};
        throw std::runtime_error(QStringLiteral("Cannot read \"%1\": %2")
                                     .arg(shownPath(path), file.errorString())
                                     .toStdString());
    }
    // One byte more tells whether a line goes on past the first MostBytes:
    // such a line, cut short, is no setting either.
    QByteArray head = file.read(MostBytes + 1);
    if (head.size() > MostBytes)
        head.truncate(head.lastIndexOf('\n') + 1);
    return flagsIn(head);
}

bool readValue(const QString &name)
{
    return storedFlags(settingsFile(), false).value(name, false);
}

void writeValue(const QString &name, bool value)
{
    const QString path = settingsFile();
    const auto fail = [&](const QString &reason) {
        throw std::runtime_error(QStringLiteral("Cannot write \"%1\": %2").arg(shownPath(path), reason).toStdString());
    };
    // On a fresh account the folder is not there yet.
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        fail(QStringLiteral("its folder \"%1\" cannot be made.").arg(shownPath(folder)));

    // Another copy of the program may write the other flag meanwhile: under
    // the lock, its change cannot come between this read and this write.
    QLockFile lock(path + QStringLiteral(".lock"));
    const QString lockPath = shownPath(lock.fileName());
    // Where the lock is taken already, taking it reads the lock file to learn
    // who holds it: a named pipe there would wait for a writer for ever, and
    // a link to a device could be read without end.
    platform::Files::refuseUnlessRegularFile(lock.fileName());
    if (!takeLock(lock)) {
        if (lock.error() == QLockFile::PermissionError)
            fail(QStringLiteral("its lock file \"%1\" cannot be made: its folder does not allow it.").arg(lockPath));
        if (lock.error() != QLockFile::LockFailedError)
            fail(QStringLiteral("its lock file \"%1\" cannot be made.").arg(lockPath));
        const QString waited = QString::number(LockWait.count());
        qint64 pid = 0;
        QString host, program;
        if (!lock.getLockInfo(&pid, &host, &program))
            fail(QStringLiteral("its lock file \"%1\" could not be taken within %2 seconds.").arg(lockPath, waited));
        fail(QStringLiteral("its lock file \"%1\", taken by %2 (process %3 on %4), was not let go of within %5 seconds.")
                 .arg(lockPath, program, QString::number(pid), host, waited));
    }

    QMap<QString, bool> flags = storedFlags(path, true);
    flags[name] = value;
    QByteArray contents = '[' + Section.toUtf8() + "]\n";
    for (const QString &stored : Names) {
        if (flags.contains(stored))
            contents += stored.toUtf8() + (flags[stored] ? "=1\n" : "=0\n");
    }
    // The file is replaced whole, or left as it was when that fails.
    platform::Files::writeWhole(path, contents);
}

#endif

} // namespace

TSharedResourcesModule::TSharedResourcesModule(QObject *parent)
    : QObject(parent)
{
}

bool TSharedResourcesModule::readBool(const QString &name)
{
    return readValue(name);
}

void TSharedResourcesModule::writeBool(const QString &name, bool value)
{
    writeValue(name, value);
}

bool TSharedResourcesModule::GetDontPromptPlanCopy() const
{
    return readBool(QStringLiteral("DontPromptPlanCopy"));
}

void TSharedResourcesModule::SetDontPromptPlanCopy(bool value)
{
    writeBool(QStringLiteral("DontPromptPlanCopy"), value);
}

bool TSharedResourcesModule::GetDontPromptTestCopy() const
{
    return readBool(QStringLiteral("DontPromptTestCopy"));
}

void TSharedResourcesModule::SetDontPromptTestCopy(bool value)
{
    writeBool(QStringLiteral("DontPromptTestCopy"), value);
}

#include "planner/SharedResourcesUnit.h"

#include "platform/Files.h"

#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSettings>
#include <QThread>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <iterator>
#include <memory>
#include <stdexcept>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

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

// A stored value: an integer by its number, anything else as its text.
bool readsTrue(const QVariant &value)
{
    if (!value.isValid())
        return false;
    if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::UInt || value.typeId() == QMetaType::LongLong
        || value.typeId() == QMetaType::ULongLong)
        return value.toLongLong() != 0;
    return isTrue(value.toString());
}

#ifdef Q_OS_WIN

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

void writeValue(const QString &name, const QString &text)
{
    const auto settings = openSettings();
    settings->setValue(Section + QLatin1Char('/') + name, text);
    settings->sync();
    if (settings->status() != QSettings::NoError)
        throw std::runtime_error(QStringLiteral("Failed to write the setting %1 to %2")
                                     .arg(name, settings->fileName())
                                     .toStdString());
}

#else

// Elsewhere the values live in the per-user settings file, in the same
// organisation, section and names, as Qt's settings write them. The file is
// read and written here, not through QSettings: QSettings keeps one view of
// the file per process and holds a change that could not be written there,
// where later reads see it and a later access writes it after all. So that
// the values are the ones Qt's settings read, the file is read by the same
// rules as Qt's reader; a write changes only the entry it sets and keeps
// every other byte.

// The per-user settings file, where QSettings keeps the organisation's file.
// A QSettings reads its file as soon as it is made, and opening a named pipe
// there would wait for ever; so the place is asked of a QSettings for a name
// that has no file, and the organisation's name is put in its place.
QString settingsFile()
{
    const QString standIn = QStringLiteral("Korvane settings folder");
    const QString path = QSettings(QSettings::NativeFormat, QSettings::UserScope, standIn).fileName();
    const qsizetype name = path.lastIndexOf(standIn);
    return path.left(name) + Organisation + path.mid(name + standIn.size());
}

QString shownPath(const QString &path)
{
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isLineBreak(char c)
{
    return c == '\n' || c == '\r';
}

// One line of the file as Qt's reader splits it, [start, end) in the file.
struct IniLine
{
    qsizetype start = 0;
    qsizetype end = 0;
    qsizetype equals = -1; // the first '=' outside double quotes, or -1
};

// The next line from `pos` on. Blanks and line breaks before it are skipped.
// A line ends at a line break or a ';' outside double quotes; a line that
// starts with ';' is a comment and is skipped whole; a backslash takes the
// character after it along, so that a backslash before a line break
// continues the line.
bool nextLine(const QByteArray &data, qsizetype &pos, IniLine &line)
{
    const qsizetype size = data.size();
    qsizetype start = pos;
    while (start < size && isBlank(data[start]))
        ++start;
    qsizetype equals = -1;
    bool quoted = false;
    qsizetype i = start;
    while (i < size) {
        const char c = data[i++];
        if (c == '=') {
            if (!quoted && equals < 0)
                equals = i - 1;
        } else if (isLineBreak(c)) {
            if (i == start + 1)
                ++start;
            else if (!quoted) {
                --i;
                break;
            }
        } else if (c == '\\') {
            if (i < size) {
                const char next = data[i++];
                if (i < size && ((next == '\n' && data[i] == '\r') || (next == '\r' && data[i] == '\n')))
                    ++i;
            }
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ';') {
            if (i == start + 1) {
                while (i < size && !isLineBreak(data[i]))
                    ++i;
                while (i < size && isBlank(data[i]))
                    ++i;
                start = i;
            } else if (!quoted) {
                --i;
                break;
            }
        }
    }
    pos = i;
    line = {start, i, equals};
    return i > start;
}

// A section or entry name with its escapes undone: '\' stands for '/',
// %XX and %UXXXX for the character of that hexadecimal code.
QString unescapedName(const QByteArray &text)
{
    const QString decoded = QString::fromUtf8(text);
    QString name;
    qsizetype i = 0;
    while (i < decoded.size()) {
        const QChar c = decoded[i];
        if (c == QLatin1Char('\\')) {
            name += QLatin1Char('/');
            ++i;
            continue;
        }
        if (c == QLatin1Char('%') && i + 1 < decoded.size()) {
            const qsizetype first = decoded[i + 1] == QLatin1Char('U') ? i + 2 : i + 1;
            const qsizetype digits = first == i + 2 ? 4 : 2;
            bool ok = false;
            const ushort code = first + digits <= decoded.size()
                                    ? QStringView(decoded).sliced(first, digits).toUShort(&ok, 16)
                                    : 0;
            if (ok) {
                name += QChar(code);
                i = first + digits;
                continue;
            }
        }
        name += c;
        ++i;
    }
    return name;
}

// The section a header line opens, as "<name>/"; the "General" section, which
// holds the entries outside every section, is empty text.
QString sectionOf(const QByteArray &header)
{
    const qsizetype close = header.indexOf(']');
    const QByteArray name = header.mid(1, close < 0 ? -1 : close - 1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
    return unescapedName(name) + QLatin1Char('/');
}

// A value as written after the '=', read as Qt's reader reads it: blanks
// around it dropped, double quotes removed, C escapes (\n, \x31, \061, ...)
// replaced, a backslash before a line break joining the lines. A comma
// outside quotes makes a list of values, which holds no number.
QVariant valueOf(const QByteArray &text)
{
    static const char escapes[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'}, {'r', '\r'}, {'t', '\t'},
                                      {'v', '\v'}, {'"', '"'},  {'?', '?'},  {'\'', '\''}, {'\\', '\\'}};
    QString value;
    bool list = false;
    bool inQuotes = false;
    bool quoted = false;    // the value had quotes: its trailing blanks stay
    bool cutShort = false;  // it ends inside an escape: its trailing blanks stay
    qsizetype keepFrom = 0; // blanks before this point are kept
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
            ++i;
        keepFrom = value.size();
    };
    // The character of a code in digits of `base` (8 or 16) from `i` on.
    const auto addCode = [&](int base) {
        char16_t code = 0;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : base;
            if (digit >= base)
                break;
            code = char16_t(code * base + digit);
        }
        value += QChar(code);
        keepFrom = value.size();
    };

    skipBlanks();
    while (i < text.size() && !cutShort) {
        const char c = text[i];
        if (c == '\\') {
            if (++i >= text.size()) {
                cutShort = true;
                break;
            }
            const char escaped = text[i++];
            const auto simple = std::find_if(std::begin(escapes), std::end(escapes),
                                             [&](const char(&e)[2]) { return e[0] == escaped; });
            if (simple != std::end(escapes)) {
                value += QLatin1Char((*simple)[1]);
                keepFrom = value.size();
            } else if (escaped == 'x') {
                if (i >= text.size())
                    cutShort = true;
                else if (std::isxdigit(uchar(text[i])))
                    addCode(16);
                else
                    keepFrom = value.size();
            } else if (escaped >= '0' && escaped <= '7') {
                --i;
                addCode(8);
            } else {
                // A line break after the backslash joins the lines; any other
                // character is dropped.
                if (isLineBreak(escaped) && i < text.size() && isLineBreak(text[i]) && text[i] != escaped)
                    ++i;
                keepFrom = value.size();
            }
        } else if (c == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes)
                skipBlanks();
        } else if (c == ',' && !inQuotes) {
            list = true;
            value.clear();
            quoted = false;
            ++i;
            skipBlanks();
        } else {
            qsizetype end = i + 1;
            while (end < text.size() && text[end] != '\\' && text[end] != '"' && text[end] != ',')
                ++end;
            value += QString::fromUtf8(text.mid(i, end - i));
            i = end;
        }
    }
    if (!quoted && !cutShort) {
        while (value.size() > keepFrom && (value.back() == QLatin1Char(' ') || value.back() == QLatin1Char('\t')))
            value.chop(1);
    }
    if (list)
        return QStringList();

    // Values of other types, as Qt's settings write them.
    if (value.startsWith(QLatin1Char('@'))) {
        if (value.endsWith(QLatin1Char(')'))) {
            if (value.startsWith(QLatin1String("@ByteArray(")))
                return QStringView(value).sliced(11).chopped(1).toLatin1();
            if (value.startsWith(QLatin1String("@String(")))
                return QStringView(value).sliced(8).chopped(1).toString();
            const bool dateTime = value.startsWith(QLatin1String("@DateTime("));
            if (dateTime || value.startsWith(QLatin1String("@Variant("))) {
                QByteArray bytes = QStringView(value).sliced(dateTime ? 10 : 9).toLatin1();
                QDataStream stream(&bytes, QIODevice::ReadOnly);
                stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
                QVariant stored;
                stream >> stored;
                return stored;
            }
            if (value == QLatin1String("@Invalid()"))
                return QVariant();
        }
        if (value.startsWith(QLatin1String("@@")))
            return value.mid(1);
    }
    return value;
}

// The entries of the section, in the order of the file, and where the last
// part of the section ends. A section may be written in several parts; a
// part ends where the next section's header starts.
struct SectionText
{
    struct Entry
    {
        QString name;
        qsizetype start; // the entry in the file, without the blanks around it
        qsizetype end;
        qsizetype valueStart; // after its '='
        qsizetype lineEnd;    // where its line ends, blanks included
    };
    QList<Entry> entries;
    qsizetype end = -1; // -1: no part of the section in the file
};

SectionText sectionIn(const QByteArray &contents)
{
    const QString wanted = Section + QLatin1Char('/');
    SectionText section;
    bool inSection = false;
    qsizetype pos = contents.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    IniLine line;
    while (nextLine(contents, pos, line)) {
        if (contents[line.start] == '[') {
            if (inSection)
                section.end = line.start;
            inSection = sectionOf(contents.mid(line.start, line.end - line.start)) == wanted;
            continue;
        }
        if (!inSection || line.equals < 0)
            continue;
        qsizetype end = line.end;
        while (end > line.equals + 1 && (contents[end - 1] == ' ' || contents[end - 1] == '\t'))
            --end;
        section.entries.append({unescapedName(contents.mid(line.start, line.equals - line.start).trimmed()),
                                line.start, end, line.equals + 1, line.end});
    }
    if (inSection)
        section.end = contents.size();
    return section;
}

// The value of `name` in the section (the last one counts); invalid when
// there is none.
QVariant storedValue(const QByteArray &contents, const QString &name)
{
    QVariant value;
    const SectionText section = sectionIn(contents);
    for (const SectionText::Entry &entry : section.entries) {
        if (entry.name == name) {
            value = valueOf(contents.mid(entry.valueStart, entry.lineEnd - entry.valueStart));
        }
    }
    return value;
}

// The line break that ends the line at `at` (empty at the end of the file).
QByteArray lineBreakAt(const QByteArray &contents, qsizetype at)
{
    if (at >= contents.size())
        return QByteArray();
    if (contents[at] == '\r' && at + 1 < contents.size() && contents[at + 1] == '\n')
        return "\r\n";
    return QByteArray(1, contents[at]);
}

// The line break the file uses (a line feed for a file without one).
QByteArray lineBreakOf(const QByteArray &contents)
{
    const qsizetype at = std::find_if(contents.begin(), contents.end(), isLineBreak) - contents.begin();
    return at < contents.size() ? lineBreakAt(contents, at) : QByteArray("\n");
}

// Removes an entry, with its line when nothing else stands on it.
void removeEntry(QByteArray &contents, const SectionText::Entry &entry)
{
    qsizetype from = entry.start;
    while (from > 0 && (contents[from - 1] == ' ' || contents[from - 1] == '\t'))
        --from;
    qsizetype to = entry.end;
    while (to < contents.size() && (contents[to] == ' ' || contents[to] == '\t'))
        ++to;
    if ((from == 0 || isLineBreak(contents[from - 1])) && (to == contents.size() || isLineBreak(contents[to])))
        contents.remove(from, to + lineBreakAt(contents, to).size() - from);
    else
        contents.remove(entry.start, entry.end - entry.start);
}

// The contents with `name` set to `text` in the section: its entry replaced
// (a repeated one removed), else added after the section's last line, else
// the section added at the end. Every other byte stays as it was.
QByteArray withValue(const QByteArray &contents, const QString &name, const QByteArray &text)
{
    const QByteArray entry = name.toUtf8() + '=' + text;
    const SectionText section = sectionIn(contents);
    QList<SectionText::Entry> found;
    for (const SectionText::Entry &e : section.entries) {
        if (e.name == name)
            found.append(e);
    }
    QByteArray changed = contents;
    if (!found.isEmpty()) {
        for (qsizetype i = found.size() - 1; i > 0; --i)
            removeEntry(changed, found[i]);
        changed.replace(found[0].start, found[0].end - found[0].start, entry);
    } else if (section.end >= 0) {
        qsizetype last = section.end; // after the section's last character that is not blank
        while (last > 0 && isBlank(changed[last - 1]))
            --last;
        const qsizetype lineEnd = std::find_if(changed.begin() + last, changed.end(), isLineBreak) - changed.begin();
        const QByteArray lineBreak = lineBreakAt(changed, lineEnd);
        if (lineBreak.isEmpty())
            changed += lineBreakOf(changed) + entry + lineBreakOf(changed);
        else
            changed.insert(lineEnd + lineBreak.size(), entry + lineBreak);
    } else {
        const QByteArray lineBreak = lineBreakOf(changed);
        const qsizetype begin = changed.startsWith("\xEF\xBB\xBF") ? 3 : 0;
        if (changed.size() > begin) {
            if (!isLineBreak(changed.back()))
                changed += lineBreak;
            // A blank line before the new section, unless the last line is one.
            const qsizetype lastEnd = changed.size() - (changed.endsWith("\r\n") ? 2 : 1);
            qsizetype lastLine = lastEnd;
            while (lastLine > begin && !isLineBreak(changed[lastLine - 1]))
                --lastLine;
            if (!QByteArrayView(changed).sliced(lastLine, lastEnd - lastLine).trimmed().isEmpty())
                changed += lineBreak;
        }
        changed += '[' + Section.toUtf8() + ']' + lineBreak + entry + lineBreak;
    }
    return changed;
}

bool readValue(const QString &name)
{
    // A file that is missing or cannot be read holds no value. Only a
    // regular file is opened: opening a named pipe would wait for a writer.
    QFile file(settingsFile());
    if (!QFileInfo(file).isFile() || !file.open(QIODevice::ReadOnly))
        return false;
    return readsTrue(storedValue(file.readAll(), name));
}

// How long a write waits for another program that holds the lock.
constexpr int LockWaitMs = 10000;

// Whether a lock left behind can be taken away: the lock removes one by
// opening it for writing and then deleting it from its folder. One that its
// holder removed meanwhile needs no removing; a link to nothing cannot be
// opened.
bool isRemovable(const QString &lockPath)
{
    const QFileInfo info(lockPath);
    if (!info.exists() && !info.isSymLink())
        return true;
    return info.isWritable() && QFileInfo(info.absolutePath()).isWritable();
}

// Whether a program holds the lock: a holder keeps an exclusive lock on its
// open lock file (flock) for as long as it holds it. The place was found to
// hold no pipe or device just before; one that cannot be opened is held by
// no one.
bool isHeld(const QString &lockPath)
{
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

void writeValue(const QString &name, const QString &text)
{
    // The file is replaced whole, or left as it was when that fails.
    const QString path = settingsFile();
    const QFileInfo info(path);
    const auto fail = [&](const QString &reason) {
        throw std::runtime_error(QStringLiteral("Cannot write \"%1\": %2").arg(shownPath(path), reason).toStdString());
    };
    // On a fresh account the folder is not there yet.
    QDir().mkpath(info.absolutePath());

    // Another program may write the file meanwhile: its change would be lost
    // between this read and this write. Qt's settings take this lock around
    // their own writes, so a Qt program and this one wait for each other.
    QLockFile lock(path + QStringLiteral(".lock"));
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        // Where the lock is taken already, taking it opens the lock file to
        // read who holds it: a named pipe there would wait for a writer for
        // ever, and a link to a device could be read without end.
        platform::Files::refuseUnlessRegularFile(lock.fileName());
        if (lock.tryLock(0))
            break;
        if (lock.error() != QLockFile::LockFailedError)
            fail(QStringLiteral("its lock file \"%1\" cannot be made.").arg(shownPath(lock.fileName())));
        // A lock that no program holds and that cannot be removed stays: no
        // wait would end it.
        if (!isRemovable(lock.fileName()) && !isHeld(lock.fileName()))
            fail(QStringLiteral("its stale lock file \"%1\" cannot be removed.").arg(shownPath(lock.fileName())));
        if (waited.hasExpired(LockWaitMs))
            fail(QStringLiteral("another program holds its lock file \"%1\".").arg(shownPath(lock.fileName())));
        QThread::msleep(1);
    }

    // Anything but a regular file at the path (a folder, a named pipe) is
    // not read here; the write refuses it.
    QByteArray contents;
    if (info.isFile()) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw std::runtime_error(QStringLiteral("Cannot read \"%1\": %2")
                                         .arg(shownPath(path), file.errorString())
                                         .toStdString());
        contents = file.readAll();
    }
    const QByteArray changed = withValue(contents, name, text.toUtf8());
    // A line the file leaves open (a quote never closed, a backslash at its
    // end) would take the new entry in: the value would not read back.
    if (storedValue(changed, name) != QVariant(text))
        fail(QStringLiteral("the setting %1 would not read back from it as written.").arg(name));
    platform::Files::writeWhole(path, changed);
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
    writeValue(name, value ? QStringLiteral("1") : QStringLiteral("0"));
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

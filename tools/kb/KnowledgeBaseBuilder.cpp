#include "tools/kb/KnowledgeBaseBuilder.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>
#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#ifdef _WIN32
#include <random>
#include <system_error>
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace kb {
namespace {

using Text = std::optional<std::string>;

[[noreturn]] void fail(const std::string &where, const std::string &what)
{
    throw std::runtime_error(where + ": " + what);
}

// Nesting deeper than this, of JSON arrays and objects or of YAML lists and
// maps, is refused: the values are read by functions that call themselves
// once per level, and neither the bundle nor the catalogue comes near it.
constexpr int maxNesting = 100;

std::string tooDeep(const std::string &line)
{
    return "nested deeper than " + std::to_string(maxNesting) + " levels (line " + line + ")";
}

// A key that a map of a JSON or YAML text holds twice: the reader would keep
// one of its values and drop the other without a word.
std::string keyTwice(const std::string &key)
{
    return "the key \"" + key + "\" occurs twice";
}

// The line, counted from 1, that holds the byte at `offset`.
std::string lineAt(std::string_view text, std::size_t offset)
{
    return std::to_string(1 + std::count(text.begin(), text.begin() + std::ptrdiff_t(offset), '\n'));
}

// The offset of the first byte that is not part of a well-formed UTF-8
// character (no overlong forms, no surrogates, nothing past U+10FFFF), or
// npos when there is none.
std::size_t firstNonUtf8(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        // The length of the character, and the range its second byte must
        // lie in for the character to be written in its shortest form.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F; // not a surrogate
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F; // not past U+10FFFF
        } else {
            return i;
        }
        if (size - i < length || bytes[i + 1] < low || bytes[i + 1] > high)
            return i;
        for (std::size_t k = 2; k < length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return i;
        i += length;
    }
    return std::string_view::npos;
}

// The text of an error number of the system, as SQLite reports one too.
std::string systemError(int error)
{
#ifdef _WIN32
    return std::system_category().message(error);
#else
    return std::strerror(error);
#endif
}

// Refuses a path that is not a regular file once links are followed,
// without opening it: opening a named pipe waits for a writer that may never
// come.
#ifdef _WIN32
void checkIsRegularFile(const std::string &path)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_regular_file(status))
        return;
    if (fs::exists(status))
        fail(path, std::string("not a regular file (")
                       + (fs::is_directory(status)  ? "a folder"
                          : fs::is_fifo(status)     ? "a named pipe"
                          : fs::is_socket(status)   ? "a socket"
                                                    : "a device")
                       + ")");
    if (status.type() == fs::file_type::not_found) {
        std::error_code linkError;
        if (fs::is_symlink(fs::symlink_status(path, linkError)))
            fail(path, "not a regular file (a broken link)");
        fail(path, "no such file");
    }
    fail(path, error.message());
}
#else
void checkIsRegularFile(const std::string &path)
{
    struct stat status = {};
    if (::stat(path.c_str(), &status) == 0) {
        if (S_ISREG(status.st_mode))
            return;
        fail(path, std::string("not a regular file (")
                       + (S_ISDIR(status.st_mode)    ? "a folder"
                          : S_ISFIFO(status.st_mode) ? "a named pipe"
                          : S_ISSOCK(status.st_mode) ? "a socket"
                                                     : "a device")
                       + ")");
    }
    const int error = errno;
    if (error == ENOENT && ::lstat(path.c_str(), &status) == 0)
        fail(path, "not a regular file (a broken link)");
    fail(path, error == ENOENT ? std::string("no such file") : std::strerror(error));
}
#endif

std::string readWholeFile(const std::string &path)
{
    checkIsRegularFile(path);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        fail(path, std::string("cannot be read: ") + std::strerror(errno));
    const std::streamoff size = in.tellg();
    std::string text(size > 0 ? std::size_t(size) : 0, '\0');
    in.seekg(0);
    if (size < 0 || !in.read(text.data(), std::streamsize(text.size())))
        fail(path, "cannot be read");
    return text;
}

// ---- the output file -------------------------------------------------------

// The output is replaced by renaming the new file over it. Only a regular
// file is replaced so: anything else found at the path, once links are
// followed (a FIFO, a device, a folder), is refused and left as it is.
void checkOutputIsRegularFileOrMissing(const std::string &output)
{
#ifdef _WIN32
    std::error_code error;
    const fs::file_status status = fs::status(output, error);
    if (fs::exists(status) && !fs::is_regular_file(status))
#else
    struct stat status = {};
    if (::stat(output.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
#endif
        throw std::runtime_error("Cannot write \"" + output + "\": it is not a regular file.");
}

#ifndef _WIN32

// The unfinished file of the running build and its journal, for the signal
// handler, which may only read what was set up before it runs.
std::atomic<const char *> unfinishedFile{nullptr};
std::atomic<const char *> unfinishedJournal{nullptr};

extern "C" void removeUnfinishedAndEnd(int signal)
{
    if (const char *file = unfinishedFile.load())
        ::unlink(file);
    if (const char *journal = unfinishedJournal.load())
        ::unlink(journal);
    // Back to the signal's usual course, which ends the process: the signal
    // raised again is held until the handler returns, and is then taken as
    // it would have been without the handler (a fault of the program comes
    // again then as well).
    struct sigaction usual = {};
    usual.sa_handler = SIG_DFL;
    sigemptyset(&usual.sa_mask);
    ::sigaction(signal, &usual, nullptr);
    ::raise(signal);
}

// The signals whose usual course ends the process, and that a process can
// catch: the interrupts of a terminal and of a session, a request to end,
// the faults of a program, its timers and limits, and the signals of no set
// meaning. A signal that stops the process or is ignored by default leaves
// the build to go on. The signal of a write past the file-size limit is not
// among them: the builder ignores it, so that such a write fails as on a
// full disk and is reported.
const sigset_t &endingSignals()
{
    static const sigset_t signals = [] {
        sigset_t set;
        sigemptyset(&set);
        for (int signal : {SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
                           SIGUSR2, SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGSYS})
            sigaddset(&set, signal);
#ifdef SIGIO
        sigaddset(&set, SIGIO);
#endif
#ifdef SIGPWR
        sigaddset(&set, SIGPWR);
#endif
#ifdef SIGSTKFLT
        sigaddset(&set, SIGSTKFLT);
#endif
#ifdef SIGRTMIN
        for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
            sigaddset(&set, signal);
#endif
        return set;
    }();
    return signals;
}

// Holds the ending signals back while the unfinished file comes or goes, so
// that none falls between the file and its registration.
class SignalsHeld
{
public:
    SignalsHeld() { ::sigprocmask(SIG_BLOCK, &endingSignals(), &m_previous); }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &m_previous, nullptr); }
    SignalsHeld(const SignalsHeld &) = delete;
    SignalsHeld &operator=(const SignalsHeld &) = delete;

private:
    sigset_t m_previous;
};

// A file beside the output that becomes the output only when the build
// succeeds; removed otherwise (on an ending signal too), so a failed build
// leaves nothing behind and an existing output untouched.
class TemporaryOutput
{
public:
    explicit TemporaryOutput(const std::string &outputPath)
        : m_output(outputPath)
    {
        std::string pattern = outputPath + ".part-XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        SignalsHeld held;
        const int fd = ::mkstemp(name.data());
        if (fd < 0)
            fail(outputPath, std::string("cannot create a file beside it: ") + std::strerror(errno));
        // mkstemp makes the file private; the output gets the usual mode.
        const mode_t mask = ::umask(0);
        ::umask(mask);
        ::fchmod(fd, 0666 & ~mask);
        ::close(fd);
        m_path = name.data();
        m_journal = m_path + "-journal";
        unfinishedFile.store(m_path.c_str());
        unfinishedJournal.store(m_journal.c_str());
    }
    ~TemporaryOutput()
    {
        if (!m_path.empty()) {
            SignalsHeld held;
            std::error_code ec;
            fs::remove(m_path, ec);
            fs::remove(m_journal, ec);
            forget();
        }
    }
    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;

    const std::string &path() const { return m_path; }

    // Flushes the finished file to disk and puts it in place of the output;
    // `beforeReplacing`, when set, is called in between.
    void install(const std::function<void()> &beforeReplacing)
    {
        const int fd = ::open(m_path.c_str(), O_RDWR);
        if (fd < 0 || ::fsync(fd) != 0) {
            const std::string reason = std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
            fail(m_output, "cannot be written: " + reason);
        }
        ::close(fd);
        if (beforeReplacing)
            beforeReplacing();
        SignalsHeld held;
        // Checked again: the path may have changed while the file was built.
        checkOutputIsRegularFileOrMissing(m_output);
        std::error_code ec;
        fs::rename(m_path, m_output, ec);
        if (ec)
            fail(m_output, "cannot be replaced: " + ec.message());
        forget();
        m_path.clear();
    }

private:
    static void forget()
    {
        unfinishedFile.store(nullptr);
        unfinishedJournal.store(nullptr);
    }

    std::string m_output;
    std::string m_path;
    std::string m_journal;
};

#else

// The name of an unfinished file beside the output named `output` (its file
// name): that name, ".part-" and six letters or digits, or that file's
// journal.
bool isUnfinishedFileOf(const std::wstring &name, const std::wstring &output)
{
    const std::wstring part = output + L".part-";
    if (name.compare(0, part.size(), part) != 0)
        return false;
    const std::wstring rest = name.substr(part.size());
    if (rest.size() < 6 || (rest.size() > 6 && rest.substr(6) != L"-journal"))
        return false;
    return std::all_of(rest.begin(), rest.begin() + 6, [](wchar_t c) {
        return (c >= L'0' && c <= L'9') || (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
    });
}

// A file beside the output that becomes the output only when the build
// succeeds; removed otherwise, so a failed build leaves nothing behind and an
// existing output untouched.
//
// Windows ends a process without signals that it could take its file away
// on: a build ended from outside (Ctrl+C, a closed console, the task manager)
// leaves its unfinished file, and the next build beside the same output
// removes it. A build holds its file open, without leave to delete it, from
// its creation until just before its rename, so a file that can be removed
// is no running build's. (Should another build remove the finished file in
// that last moment, the rename fails, and the earlier output stays.)
class TemporaryOutput
{
public:
    explicit TemporaryOutput(const std::string &outputPath)
        : m_output(outputPath)
    {
        removeUnfinishedFilesBeside(outputPath);
        static constexpr char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        std::random_device random;
        DWORD error = ERROR_FILE_EXISTS;
        for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
            std::string name = outputPath + ".part-";
            for (int i = 0; i < 6; ++i)
                name += letters[random() % (sizeof letters - 1)];
            m_file = ::CreateFileW(fs::path(name).c_str(), GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                                   nullptr);
            if (m_file != INVALID_HANDLE_VALUE) {
                m_path = name;
                m_journal = m_path + "-journal";
                return;
            }
            error = ::GetLastError();
        }
        fail(outputPath, "cannot create a file beside it: " + systemError(int(error)));
    }
    ~TemporaryOutput()
    {
        closeFile();
        if (!m_path.empty()) {
            std::error_code ec;
            fs::remove(m_path, ec);
            fs::remove(m_journal, ec);
        }
    }
    TemporaryOutput(const TemporaryOutput &) = delete;
    TemporaryOutput &operator=(const TemporaryOutput &) = delete;

    const std::string &path() const { return m_path; }

    // Flushes the finished file to disk and puts it in place of the output;
    // `beforeReplacing`, when set, is called in between.
    void install(const std::function<void()> &beforeReplacing)
    {
        if (!::FlushFileBuffers(m_file))
            fail(m_output, "cannot be written: " + systemError(int(::GetLastError())));
        if (beforeReplacing)
            beforeReplacing();
        // Checked again: the path may have changed while the file was built.
        checkOutputIsRegularFileOrMissing(m_output);
        // Windows renames no file that a handle without leave to delete holds.
        closeFile();
        if (!::MoveFileExW(fs::path(m_path).c_str(), fs::path(m_output).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            fail(m_output, "cannot be replaced: " + systemError(int(::GetLastError())));
        m_path.clear();
    }

private:
    // Removes what interrupted builds left beside the output. The file of a
    // build that still runs cannot be removed, and stays.
    static void removeUnfinishedFilesBeside(const std::string &outputPath)
    {
        const fs::path output(outputPath);
        const fs::path folder = output.has_parent_path() ? output.parent_path() : fs::path(".");
        const std::wstring name = output.filename().wstring();
        std::error_code ec;
        for (fs::directory_iterator entry(folder, ec), end; !ec && entry != end; entry.increment(ec)) {
            if (!isUnfinishedFileOf(entry->path().filename().wstring(), name))
                continue;
            std::error_code held;
            fs::remove(entry->path(), held);
        }
    }

    void closeFile()
    {
        if (m_file != INVALID_HANDLE_VALUE)
            ::CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
    }

    std::string m_output;
    std::string m_path;
    std::string m_journal;
    HANDLE m_file = INVALID_HANDLE_VALUE;
};

#endif

// ---- SQLite ----------------------------------------------------------------

// The file being filled, `path`, stands for the output the user named,
// `output`: the messages name the output.
class Database
{
public:
    Database(const std::string &path, const std::string &output)
        : m_output(output)
    {
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
            const std::string reason = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
            fail(output, "cannot be opened: " + reason);
        }
    }
    ~Database() { close(); }
    Database(const Database &) = delete;
    Database &operator=(const Database &) = delete;

    sqlite3 *handle() const { return m_db; }
    const std::string &output() const { return m_output; }

    // Runs statements whose failure, unless the file refuses them, is the
    // fault of `source`.
    void exec(const std::string &sql, const std::string &source)
    {
        const int rc = sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            failed(rc, source);
    }

    // A statement failed with `rc`. A write that the file refuses (a full
    // disk, an I/O error) is the output's failure, whatever row it carried;
    // anything else is the fault of the input the row came from.
    [[noreturn]] void failed(int rc, const std::string &source) const
    {
        std::string reason = sqlite3_errmsg(m_db);
        switch (rc & 0xff) {
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN:
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            if (const int error = sqlite3_system_errno(m_db))
                reason += " (" + systemError(error) + ")";
            fail(m_output, "cannot be written: " + reason);
        default:
            fail(source, reason);
        }
    }

    void close()
    {
        if (m_db && sqlite3_close(m_db) == SQLITE_OK)
            m_db = nullptr;
    }

private:
    std::string m_output;
    sqlite3 *m_db = nullptr;
};

// One INSERT, prepared once and run for every row.
class Insert
{
public:
    Insert(Database &db, const char *sql)
        : m_db(db)
    {
        if (sqlite3_prepare_v2(db.handle(), sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            fail(db.output(), std::string("cannot prepare \"") + sql + "\": " + sqlite3_errmsg(db.handle()));
    }
    ~Insert() { sqlite3_finalize(m_stmt); }
    Insert(const Insert &) = delete;
    Insert &operator=(const Insert &) = delete;

    // Binds the values in order (nullopt as NULL) and runs the statement.
    // `source` names the input the row comes from, for the message.
    void run(std::initializer_list<Text> values, const std::string &source)
    {
        int position = 1;
        for (const Text &value : values) {
            if (value)
                sqlite3_bind_text(m_stmt, position, value->data(), int(value->size()), SQLITE_TRANSIENT);
            else
                sqlite3_bind_null(m_stmt, position);
            ++position;
        }
        const int rc = sqlite3_step(m_stmt);
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        if (rc != SQLITE_DONE)
            m_db.failed(rc, source);
    }

private:
    Database &m_db;
    sqlite3_stmt *m_stmt = nullptr;
};

// ---- values of the STIX objects --------------------------------------------

// A scalar as text: strings as they are, booleans as flag text, numbers in
// their JSON form; lists joined line by line; anything else as JSON text.
Text textOf(const json &value)
{
    switch (value.type()) {
    case json::value_t::null:
    case json::value_t::discarded:
        return std::nullopt;
    case json::value_t::string:
        return value.get<std::string>();
    case json::value_t::boolean:
        return std::string(value.get<bool>() ? "true" : "false");
    case json::value_t::array: {
        std::string joined;
        for (const json &item : value) {
            const Text text = textOf(item);
            if (!text)
                continue;
            if (!joined.empty())
                joined += '\n';
            joined += *text;
        }
        return joined;
    }
    default:
        return value.dump();
    }
}

Text member(const json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? std::nullopt : textOf(*it);
}

bool isTrue(const json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end())
        return false;
    return (it->is_boolean() && it->get<bool>()) || (it->is_string() && it->get<std::string>() == "true");
}

std::string flag(bool value)
{
    return value ? "true" : "false";
}

// Revoked and deprecated objects are not part of the knowledge base.
bool isCurrent(const json &object)
{
    return !isTrue(object, "revoked") && !isTrue(object, "x_mitre_deprecated");
}

const json *list(const json &object, const char *key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_array() ? &*it : nullptr;
}

bool hasPlatform(const json &object, std::string_view platform)
{
    if (const json *platforms = list(object, "x_mitre_platforms"))
        for (const json &item : *platforms)
            if (item.is_string() && item.get_ref<const std::string &>() == platform)
                return true;
    return false;
}

// The list attributes that get a table of their own: one row per value.
struct ListTable
{
    const char *key;
    const char *insertSql;
};

const ListTable listTables[] = {
    {"x_mitre_data_sources",
     "INSERT INTO x_mitre_data_sources (fk_object_id, x_mitre_data_source) VALUES (?, ?)"},
    {"x_mitre_permissions_required",
     "INSERT INTO x_mitre_permissions_required (fk_object_id, x_mitre_permission_required) VALUES (?, ?)"},
    {"x_mitre_effective_permissions",
     "INSERT INTO x_mitre_effective_permissions (fk_object_id, x_mitre_effective_permission) VALUES (?, ?)"},
    {"x_mitre_defenses_bypassed",
     "INSERT INTO x_mitre_defenses_bypassed (fk_object_id, x_mitre_defense_bypassed) VALUES (?, ?)"},
    {"x_mitre_contributors",
     "INSERT INTO x_mitre_contributors (fk_object_id, x_mitre_contributor) VALUES (?, ?)"},
};

// Groups and campaigns carry their other names in "aliases", software in
// "x_mitre_aliases"; both end up in one table.
const char *const aliasKeys[] = {"aliases", "x_mitre_aliases"};

// ---- the ATT&CK bundle -----------------------------------------------------

class BundleWriter
{
public:
    BundleWriter(Database &db, const std::string &source)
        : m_source(source)
        , m_bundle(db, "INSERT INTO bundle (id, type, spec_version) VALUES (?, ?, ?)")
        , m_object(db,
                   "INSERT INTO sdos_object (fk_bundle_id, id, type, created, modified, created_by_ref, name, "
                   "description, identity_class, revoked, x_mitre_version, x_mitre_deprecated, "
                   "x_mitre_is_subtechnique, x_mitre_detection, x_mitre_system_requirements, "
                   "x_mitre_platforms_windows, x_mitre_platforms_macOS, x_mitre_platforms_linux) "
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        , m_reference(db,
                      "INSERT INTO external_references (fk_object_id, source_name, external_id, url, description) "
                      "VALUES (?, ?, ?, ?, ?)")
        , m_phase(db, "INSERT INTO kill_chain_phases (fk_object_id, kill_chain_name, phase_name) VALUES (?, ?, ?)")
        , m_alias(db, "INSERT INTO x_mitre_aliases (fk_object_id, x_mitre_alias) VALUES (?, ?)")
        , m_relationship(db,
                         "INSERT INTO relationship (id, relationship_type, source_ref, target_ref, description) "
                         "VALUES (?, ?, ?, ?, ?)")
    {
        for (const ListTable &table : listTables)
            m_lists.emplace_back(std::make_unique<Insert>(db, table.insertSql));
    }

    void write(const json &bundle)
    {
        if (!bundle.is_object())
            fail(m_source, "not a STIX bundle (the text is not a JSON object)");
        const json *objects = list(bundle, "objects");
        if (!objects)
            fail(m_source, "not a STIX bundle (it has no \"objects\" list)");

        // The objects that make it into the knowledge base, by id, so that a
        // relationship is kept only when both of its ends are there.
        std::unordered_set<std::string> current;
        std::vector<const json *> relationships;
        for (std::size_t index = 0; index < objects->size(); ++index) {
            const json &object = (*objects)[index];
            const std::string type = requiredText(object, "type", index);
            const std::string id = requiredText(object, "id", index);
            if (type == "relationship") {
                relationships.push_back(&object);
                continue;
            }
            if (type == "marking-definition" || !isCurrent(object))
                continue;
            if (!current.insert(id).second)
                fail(m_source, "the object " + id + " occurs twice");
        }

        const Text bundleId = member(bundle, "id");
        m_bundle.run({bundleId, member(bundle, "type"), member(bundle, "spec_version")}, m_source);

        for (const json &object : *objects) {
            const std::string &id = object["id"].get_ref<const std::string &>();
            if (current.count(id))
                writeObject(object, id, bundleId);
        }

        for (const json *relationship : relationships) {
            const Text sourceRef = member(*relationship, "source_ref");
            const Text targetRef = member(*relationship, "target_ref");
            if (!isCurrent(*relationship) || !sourceRef || !targetRef || !current.count(*sourceRef)
                || !current.count(*targetRef))
                continue;
            const Text id = member(*relationship, "id");
            m_relationship.run({id, member(*relationship, "relationship_type"), sourceRef, targetRef,
                                member(*relationship, "description")},
                               where(*id));
        }
    }

private:
    std::string where(const std::string &id) const { return m_source + ": object " + id; }

    std::string requiredText(const json &object, const char *key, std::size_t index) const
    {
        if (object.is_object()) {
            const auto it = object.find(key);
            if (it != object.end() && it->is_string() && !it->get_ref<const std::string &>().empty())
                return it->get<std::string>();
        }
        fail(m_source, "object #" + std::to_string(index + 1) + " of the bundle has no \"" + key + "\"");
    }

    void writeObject(const json &object, const std::string &id, const Text &bundleId)
    {
        const std::string source = where(id);
        const Text objectId = id;
        m_object.run({bundleId,
                      objectId,
                      member(object, "type"),
                      member(object, "created"),
                      member(object, "modified"),
                      member(object, "created_by_ref"),
                      member(object, "name"),
                      member(object, "description"),
                      member(object, "identity_class"),
                      flag(false), // only current objects are written
                      member(object, "x_mitre_version"),
                      flag(false),
                      member(object, "x_mitre_is_subtechnique"),
                      member(object, "x_mitre_detection"),
                      member(object, "x_mitre_system_requirements"),
                      flag(hasPlatform(object, "Windows")),
                      flag(hasPlatform(object, "macOS")),
                      flag(hasPlatform(object, "Linux"))},
                     source);

        if (const json *references = list(object, "external_references"))
            for (const json &reference : *references)
                if (reference.is_object())
                    m_reference.run({objectId, member(reference, "source_name"), member(reference, "external_id"),
                                     member(reference, "url"), member(reference, "description")},
                                    source);

        if (const json *phases = list(object, "kill_chain_phases"))
            for (const json &phase : *phases)
                if (phase.is_object())
                    m_phase.run({objectId, member(phase, "kill_chain_name"), member(phase, "phase_name")}, source);

        for (std::size_t i = 0; i < std::size(listTables); ++i)
            if (const json *values = list(object, listTables[i].key))
                for (const json &value : *values)
                    if (const Text text = textOf(value))
                        m_lists[i]->run({objectId, text}, source);

        std::vector<std::string> aliases;
        for (const char *key : aliasKeys)
            if (const json *values = list(object, key))
                for (const json &value : *values)
                    if (Text text = textOf(value);
                        text && std::find(aliases.begin(), aliases.end(), *text) == aliases.end())
                        aliases.push_back(std::move(*text));
        for (const std::string &alias : aliases)
            m_alias.run({objectId, alias}, source);
    }

    std::string m_source;
    Insert m_bundle;
    Insert m_object;
    Insert m_reference;
    Insert m_phase;
    Insert m_alias;
    Insert m_relationship;
    std::vector<std::unique_ptr<Insert>> m_lists;
};

// The keys met so far in the lists and objects that are open at one point of
// a JSON text, one level for each. A small object's keys are searched one by
// one; one with many keys gets an index, so that the time stays in
// proportion to the number of keys.
class OpenKeys
{
public:
    // A list or an object opens at `depth`, counted from 1.
    void open(int depth, bool object)
    {
        if (std::size_t(depth) > m_levels.size())
            m_levels.resize(std::size_t(depth));
        m_levels[std::size_t(depth) - 1].object = object;
    }

    void close(int depth)
    {
        Level &level = m_levels[std::size_t(depth) - 1];
        level.keys.clear();
        level.index.reset();
    }

    bool isObject(int depth) const { return depth > 0 && m_levels[std::size_t(depth) - 1].object; }

    // Adds a key of the object open at `depth`; false when it holds that key
    // already. The text of the key must last as long as the object is open.
    bool add(int depth, std::string_view key)
    {
        Level &level = m_levels[std::size_t(depth) - 1];
        if (level.index)
            return level.index->insert(key).second;
        if (std::find(level.keys.begin(), level.keys.end(), key) != level.keys.end())
            return false;
        level.keys.push_back(key);
        if (level.keys.size() == manyKeys)
            level.index = std::make_unique<std::unordered_set<std::string_view>>(level.keys.begin(), level.keys.end());
        return true;
    }

private:
    static constexpr std::size_t manyKeys = 16;

    struct Level
    {
        bool object = false;
        std::vector<std::string_view> keys;
        std::unique_ptr<std::unordered_set<std::string_view>> index;
    };
    std::vector<Level> m_levels;
};

// A key that one object of a JSON text holds twice: the key as it reads, and
// the offset of its second one.
struct RepeatedKey
{
    std::string key;
    std::size_t offset = 0;
};

// Scans a JSON text once, before it is parsed: refuses nesting deeper than
// the values are read, and finds the first key that an object holds twice
// (the parser keeps only the last of its values). Brackets and commas inside
// strings do not count. What the scan finds holds for a text that parses.
std::optional<RepeatedKey> scanJson(std::string_view text, const std::string &path)
{
    OpenKeys keys;
    std::deque<std::string> unescapedKeys;
    std::optional<RepeatedKey> repeated;
    int depth = 0;
    // The next string is a key: it follows the "{" or the "," of an object.
    bool keyNext = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '"': {
            // On to the quote that ends the string: the next one that is not
            // escaped, that is, one after an even number of backslashes.
            const std::size_t start = i;
            for (;;) {
                i = text.find('"', i + 1);
                if (i == std::string_view::npos)
                    return repeated;
                std::size_t backslashes = 0;
                while (text[i - 1 - backslashes] == '\\')
                    ++backslashes;
                if (backslashes % 2 == 0)
                    break;
            }
            if (keyNext && !repeated) {
                std::string_view key = text.substr(start + 1, i - start - 1);
                if (key.find('\\') != std::string_view::npos) {
                    // "n\u0061me" is the key "name": read as the parser reads it,
                    // from a string like the bundle's, so that one parser serves.
                    try {
                        const std::string written(text.substr(start, i - start + 1));
                        key = unescapedKeys.emplace_back(json::parse(written).get<std::string>());
                    } catch (const json::exception &) {
                        // Not a JSON string: the parser refuses the text.
                    }
                }
                if (!keys.add(depth, key))
                    repeated = RepeatedKey{std::string(key), start};
            }
            keyNext = false;
            break;
        }
        case '[':
        case '{':
            if (++depth > maxNesting)
                fail(path, tooDeep(lineAt(text, i)));
            keys.open(depth, text[i] == '{');
            keyNext = text[i] == '{';
            break;
        case ']':
        case '}':
            if (depth > 0)
                keys.close(depth--);
            keyNext = false;
            break;
        case ',':
            keyNext = keys.isObject(depth);
            break;
        default:
            break;
        }
    }
    return repeated;
}

// The offset at which the parser gives up on `text`, found by reading it once
// more and keeping nothing: the parser's message for a number past the range
// of a double does not say where the number is.
std::size_t offsetOfParseError(std::string_view text)
{
    struct Reader : json::json_sax_t
    {
        bool null() override { return true; }
        bool boolean(bool) override { return true; }
        bool number_integer(number_integer_t) override { return true; }
        bool number_unsigned(number_unsigned_t) override { return true; }
        bool number_float(number_float_t, const string_t &) override { return true; }
        bool string(string_t &) override { return true; }
        bool binary(binary_t &) override { return true; }
        bool start_object(std::size_t) override { return true; }
        bool key(string_t &) override { return true; }
        bool end_object() override { return true; }
        bool start_array(std::size_t) override { return true; }
        bool end_array() override { return true; }
        bool parse_error(std::size_t position, const std::string &, const json::exception &) override
        {
            offset = position;
            return false;
        }
        std::size_t offset = 0;
    } reader;
    json::sax_parse(text, &reader);
    return std::min(reader.offset, text.size());
}

json readBundle(const std::string &path)
{
    const std::string text = readWholeFile(path);
    const std::optional<RepeatedKey> repeated = scanJson(text, path);
    json bundle;
    try {
        bundle = json::parse(text);
    } catch (const json::parse_error &e) {
        fail(path, std::string("not valid JSON: ") + e.what());
    } catch (const json::exception &e) {
        fail(path, std::string("cannot be read as JSON: ") + e.what() + " (line "
                       + lineAt(text, offsetOfParseError(text)) + ")");
    }
    if (repeated)
        fail(path, keyTwice(repeated->key) + " (line " + lineAt(text, repeated->offset) + ")");
    return bundle;
}

// ---- the Atomic Red Team catalogue -----------------------------------------

// The technique files of the catalogue: atomics/T*/T*.yaml, in name order.
std::vector<fs::path> atomicFiles(const std::string &dir)
{
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        fail(dir, "no such folder");
    std::vector<fs::path> files;
    try {
        for (const fs::directory_entry &folder : fs::directory_iterator(dir)) {
            if (!folder.is_directory() || folder.path().filename().string().rfind('T', 0) != 0)
                continue;
            for (const fs::directory_entry &file : fs::directory_iterator(folder.path())) {
                const std::string name = file.path().filename().string();
                if (name.rfind('T', 0) != 0 || file.path().extension() != ".yaml")
                    continue;
                // A technique file that cannot be read is refused, not left out.
                checkIsRegularFile(file.path().string());
                files.push_back(file.path());
            }
        }
    } catch (const fs::filesystem_error &e) {
        fail(e.path1().empty() ? dir : e.path1().string(), e.code().message());
    }
    if (files.empty())
        fail(dir, "holds no Atomic Red Team technique files (T*/T*.yaml)");
    std::sort(files.begin(), files.end());
    return files;
}

// A key that a map lacks gives a node that is not defined; asking such a node
// for its kind throws, so every test of a node's kind goes through these.
bool isMap(const YAML::Node &node)
{
    return node.IsDefined() && node.IsMap();
}

bool isAbsent(const YAML::Node &node)
{
    return !node.IsDefined() || node.IsNull();
}

// A scalar as it is written, a null as nullopt, a list or map as YAML text.
Text yamlText(const YAML::Node &node)
{
    if (!node.IsDefined() || node.IsNull())
        return std::nullopt;
    if (node.IsScalar())
        return node.Scalar();
    YAML::Emitter out;
    out << node;
    return std::string(out.c_str());
}

// A value for a message: in quotes, so that a blank or a quote in it shows.
std::string quoted(const YAML::Node &node)
{
    return "\"" + yamlText(node).value_or("") + "\"";
}

// A scalar that is there and not empty.
bool hasText(const YAML::Node &node)
{
    return node.IsDefined() && node.IsScalar() && !node.Scalar().empty();
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// ATT&CK's form of a technique number: T and four digits, and for a
// sub-technique a dot and three digits more ("T1003", "T1003.001").
bool isTechniqueNumber(std::string_view text)
{
    if ((text.size() != 5 && text.size() != 9) || text[0] != 'T')
        return false;
    for (std::size_t i = 1; i < text.size(); ++i)
        if (i == 5 ? text[i] != '.' : !isDigit(text[i]))
            return false;
    return true;
}

// The line of a node, counted from 1, for a message: " (line N)", or nothing
// when the node has no place in the text.
std::string lineOf(const YAML::Node &node)
{
    const int line = node.Mark().line;
    return line >= 0 ? " (line " + std::to_string(line + 1) + ")" : std::string();
}

// The text of a tag with its %-escapes read: "!!m%65rge" is the tag
// "!!merge" written another way.
std::string unescapedTag(const std::string &tag)
{
    const auto hexDigit = [](char c) {
        return isDigit(c) ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    };
    std::string text;
    text.reserve(tag.size());
    for (std::size_t i = 0; i < tag.size(); ++i) {
        const int high = tag[i] == '%' && i + 2 < tag.size() ? hexDigit(tag[i + 1]) : -1;
        const int low = high >= 0 ? hexDigit(tag[i + 2]) : -1;
        if (low >= 0) {
            text += char(high * 16 + low);
            i += 2;
        } else {
            text += tag[i];
        }
    }
    return text;
}

// A key that YAML reads as a merge key: a plain "<<", or any key tagged as
// one, however the tag is written ("!!merge", "!<tag:yaml.org,2002:merge>",
// a handle of a %TAG directive). A quoted "<<" ("!" for its tag) or one
// tagged as a text is a key like any other.
bool isMergeKey(const YAML::Node &key)
{
    const std::string &tag = key.Tag();
    if (tag == "?")
        return key.IsScalar() && key.Scalar() == "<<";
    return tag != "!" && unescapedTag(tag) == "tag:yaml.org,2002:merge";
}

// The text of a scalar in UTF-8. The YAML library writes what two escapes of
// a double-quoted text stand for as one byte each: "\N" (U+0085, the next
// line) as 0x85 and "\_" (U+00A0, the space that does not break) as 0xA0;
// every other escape it writes in UTF-8. In the text of a file that is UTF-8,
// such a byte outside a character is one of the two, and the character it
// stands for has the byte's value. Nullopt for any other byte that is not
// part of a UTF-8 character.
std::optional<std::string> scalarInUtf8(std::string_view text)
{
    std::string utf8;
    for (;;) {
        const std::size_t bad = firstNonUtf8(text);
        if (bad == std::string_view::npos)
            return utf8.append(text);
        const char byte = text[bad];
        if (byte != '\x85' && byte != '\xA0')
            return std::nullopt;
        utf8.append(text.substr(0, bad)).append(1, '\xC2').append(1, byte);
        text.remove_prefix(bad + 1);
    }
}

// Walks every node of a technique file once, keys included, in the order of
// the text, and refuses what the YAML library would read in part without a
// word: a key written twice in a map (the library keeps one of its values),
// a merge key (taken for a plain key, so the merged values are lost to the
// reader) and an alias (one node in several places: read through its
// aliases, a small file can stand for more values than any disk holds, or
// for a list that holds itself). Nesting is bounded too. Each scalar is
// put in UTF-8 on the way, before keys are compared.
class NodeCheck
{
public:
    explicit NodeCheck(const std::string &source)
        : m_source(source)
    {
    }

    // `key` is the key the node lies under, for a message; `depth` counts
    // the lists and maps around the node.
    void check(const YAML::Node &node, const std::string &key = std::string(), int depth = 0)
    {
        // An alias is the node of its anchor, met again. Such nodes share
        // their data, the text of their tag with it: that text's address
        // tells a node met before.
        if (!m_met.insert(&node.Tag()).second)
            fail(m_source, (key.empty() ? std::string("an alias") : "the key \"" + key + "\" holds an alias")
                               + " of the node at line " + std::to_string(node.Mark().line + 1)
                               + "; aliases are not read");
        if (node.IsScalar() && firstNonUtf8(node.Scalar()) != std::string::npos) {
            const std::optional<std::string> utf8 = scalarInUtf8(node.Scalar());
            if (!utf8)
                fail(m_source, "holds text that is not UTF-8" + lineOf(node));
            YAML::Node scalar = node;
            scalar = *utf8;
        }
        if (!node.IsSequence() && !node.IsMap())
            return;
        if (++depth > maxNesting)
            fail(m_source, tooDeep(std::to_string(node.Mark().line + 1)));
        if (node.IsSequence()) {
            for (const YAML::Node &item : node)
                check(item, key, depth);
            return;
        }
        std::unordered_set<std::string> keys;
        for (const auto &entry : node) {
            const YAML::Node &name = entry.first;
            check(name, key, depth);
            if (isMergeKey(name))
                fail(m_source, "the merge key " + quoted(name) + lineOf(name) + " is not read");
            const std::string text = yamlText(name).value_or("");
            if (!keys.insert(text).second)
                fail(m_source, keyTwice(text) + lineOf(name));
            check(entry.second, text, depth);
        }
    }

private:
    const std::string &m_source;
    std::unordered_set<const void *> m_met;
};

class AtomicsWriter
{
public:
    explicit AtomicsWriter(Database &db)
        : m_attack(db, "INSERT INTO atomic_attack (id, fk_attack_external_id, display_name) VALUES (?, ?, ?)")
        , m_test(db,
                 "INSERT INTO atomic_attack_test (id, fk_atomic_attack_id, name, description, executor_name, "
                 "executor_command) VALUES (?, ?, ?, ?, ?, ?)")
        , m_argument(db,
                     "INSERT INTO atomic_input_arguments (fk_atomic_attack_test_id, name, description, type, "
                     "default_value) VALUES (?, ?, ?, ?, ?)")
    {
    }

    void write(const fs::path &file)
    {
        const std::string source = file.string();
        const std::string text = readWholeFile(source);
        // The YAML library takes bytes that are not UTF-8 as they stand.
        if (const std::size_t bad = firstNonUtf8(text); bad != std::string::npos)
            fail(source, "not UTF-8 text (line " + lineAt(text, bad) + ")");
        YAML::Node root;
        try {
            // Every document, so that a second one is seen and refused
            // rather than left unread. An empty one after the first (a "---"
            // that ends the file) holds nothing to read.
            const std::vector<YAML::Node> documents = YAML::LoadAll(text);
            for (std::size_t index = 1; index < documents.size(); ++index)
                if (!documents[index].IsNull())
                    fail(source, "holds a second YAML document" + lineOf(documents[index]) + "; only one is read");
            if (!documents.empty())
                root = documents.front();
        } catch (const YAML::Exception &e) {
            fail(source, std::string("not valid YAML: ") + e.what());
        }
        try {
            writeTechnique(root, source);
        } catch (const YAML::Exception &e) {
            fail(source, e.what());
        }
    }

private:
    // A technique file is taken whole or not at all: its technique number,
    // and every test with its name and executor, must be there as the
    // catalogue writes them.
    void checkTechnique(const YAML::Node &doc, const std::string &source)
    {
        if (!isMap(doc))
            fail(source, "not an Atomic Red Team technique file (the text is not a YAML map)");
        NodeCheck(source).check(doc);
        const YAML::Node technique = doc["attack_technique"];
        if (isAbsent(technique))
            fail(source, "has no \"attack_technique\"");
        if (!technique.IsScalar() || !isTechniqueNumber(technique.Scalar()))
            fail(source, "\"attack_technique\" is not a technique number (T and four digits, optionally a dot and "
                         "three digits): " + quoted(technique));

        // The key with an empty value is an empty list, as YAML reads it: a
        // technique without tests yet.
        const YAML::Node tests = doc["atomic_tests"];
        if (!tests.IsDefined())
            fail(source, "has no \"atomic_tests\" list");
        if (!tests.IsNull() && !tests.IsSequence())
            fail(source, "\"atomic_tests\" is not a list");
        for (std::size_t index = 0; index < tests.size(); ++index) {
            const YAML::Node test = tests[index];
            const std::string which = "atomic test #" + std::to_string(index + 1);
            if (!isMap(test))
                fail(source, which + " is not a YAML map");
            const YAML::Node name = test["name"];
            if (!hasText(name))
                fail(source, which + " has no \"name\"");
            const YAML::Node executor = test["executor"];
            if (!isMap(executor) || !hasText(executor["name"]))
                fail(source, which + " (" + quoted(name) + ") has no \"executor\" with a \"name\"");
            // Input arguments: a map from each name to a map of its details.
            const YAML::Node arguments = test["input_arguments"];
            if (isAbsent(arguments))
                continue;
            if (!arguments.IsMap())
                fail(source, which + " (" + quoted(name) + "): \"input_arguments\" is not a YAML map");
            for (const auto &argument : arguments)
                if (!isAbsent(argument.second) && !argument.second.IsMap())
                    fail(source, which + " (" + quoted(name) + "): the input argument " + quoted(argument.first)
                                     + " is not a YAML map");
        }
    }

    void writeTechnique(const YAML::Node &doc, const std::string &source)
    {
        checkTechnique(doc, source);
        const std::string number = doc["attack_technique"].Scalar();
        const Text attackId = "atomic-attack--" + number;
        m_attack.run({attackId, number, yamlText(doc["display_name"])}, source);

        const YAML::Node tests = doc["atomic_tests"];
        for (std::size_t index = 0; index < tests.size(); ++index) {
            const YAML::Node test = tests[index];
            Text testId = yamlText(test["auto_generated_guid"]);
            if (!testId || testId->empty())
                testId = "atomic-test--" + number + "-" + std::to_string(index + 1);
            const YAML::Node executor = test["executor"];
            m_test.run({testId, attackId, yamlText(test["name"]), yamlText(test["description"]),
                        yamlText(executor["name"]), yamlText(executor["command"])},
                       source);

            const YAML::Node arguments = test["input_arguments"];
            if (!isMap(arguments))
                continue;
            for (const auto &argument : arguments) {
                const YAML::Node &details = argument.second;
                const bool hasDetails = isMap(details);
                m_argument.run({testId, yamlText(argument.first),
                                hasDetails ? yamlText(details["description"]) : std::nullopt,
                                hasDetails ? yamlText(details["type"]) : std::nullopt,
                                hasDetails ? yamlText(details["default"]) : std::nullopt},
                               source);
            }
        }
    }

    Insert m_attack;
    Insert m_test;
    Insert m_argument;
};

} // namespace

#ifndef _WIN32
void removeUnfinishedOutputOnSignal()
{
    // A write past the file-size limit then fails as on a full disk: the
    // build ends naming the output, and takes its unfinished file with it.
    ::signal(SIGXFSZ, SIG_IGN);
    // The handler's own stack, on which it runs even when a fault of the
    // program comes from a stack that has no room left.
    static char handlerStack[64 * 1024];
    stack_t stack = {};
    stack.ss_sp = handlerStack;
    stack.ss_size = sizeof handlerStack;
    ::sigaltstack(&stack, nullptr);

    struct sigaction action = {};
    action.sa_handler = removeUnfinishedAndEnd;
    // One signal is handled at a time; each ends the process.
    action.sa_mask = endingSignals();
    action.sa_flags = SA_ONSTACK;
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&endingSignals(), signal) != 1)
            continue;
        struct sigaction previous = {};
        // A signal the process was started to ignore stays ignored.
        if (::sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            ::sigaction(signal, &action, nullptr);
    }
}
#endif

void build(const BuildOptions &options)
{
    checkOutputIsRegularFileOrMissing(options.outputPath);
    // Read and check the inputs before anything is written.
    const std::string schema = readWholeFile(options.schemaPath);
    const json bundle = readBundle(options.attackJson);
    const std::vector<fs::path> atomics = atomicFiles(options.atomicsDir);

    TemporaryOutput output(options.outputPath);
    {
        Database db(output.path(), options.outputPath);
        // The file is new and private until it is renamed: no journal or
        // syncing is needed while it is filled; it is flushed once at the end.
        db.exec("PRAGMA journal_mode = MEMORY; PRAGMA synchronous = OFF;", options.outputPath);
        db.exec("BEGIN", options.outputPath);
        db.exec(schema, options.schemaPath);
        {
            BundleWriter(db, options.attackJson).write(bundle);
            AtomicsWriter writer(db);
            for (const fs::path &file : atomics)
                writer.write(file);
        }
        db.exec("COMMIT", options.outputPath);
        // Statistics of the knowledge-base tables, so that reads by
        // technique number take the selective index.
        db.exec("ANALYZE", options.outputPath);
        db.close();
        if (db.handle())
            fail(options.outputPath, "cannot be closed");
    }
    output.install(options.beforeReplacingOutput);
}

} // namespace kb

/*
 * Unit and database tests for the store layer. The first group checks pure value conversions:
 * colour integers to and from "#RRGGBB" text, record ids, timestamps and order numbers. The second
 * runs Query, Connection and Transaction against a testsupport::Fixture database. Several cases
 * install an error hook on the connection and count its calls. They show that each database
 * failure reaches the hook exactly once. Caller mistakes, such as a write inside a read or a
 * commit of an ended transaction, throw std::logic_error without reaching it.
 */
#include "store/Connection.h"
#include "store/Query.h"
#include "store/Transaction.h"
#include "store/Values.h"
#include "tests/support/Fixture.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace store;

class TestStore : public QObject
{
    Q_OBJECT

private slots:
    void colorToHex_data();
    void colorToHex();
    void hexToColor_data();
    void hexToColor();
    void hexToColorFailures_data();
    void hexToColorFailures();
    void recordIds();
    void timestampIsLocalWallClock();
    void orderNumbers_data();
    void orderNumbers();

    void parameterList_data();
    void parameterList();
    void parametersBindByNameAndPosition();
    void batchOfStatementsSharesValues();
    void literalsAndNulls();
    void readsEveryRow();
    void errorHookCalledOncePerFailure();
    void openingCreatesMissingFile();
    void openFailureReported();
    void transactionRollsBackOnFailure();
    void nestedTransactions();
    void updateOfMissingRowIsSilent();
    void bindsOfParametersTheStatementLacksAreRefused_data();
    void bindsOfParametersTheStatementLacksAreRefused();
    void writeInsideAReadIsRefused();
    void commitOfAnEndedTransactionIsRefused();
};

void TestStore::colorToHex_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("text");
    // ColorToHex reads the integer with red in the low byte. 255 is 0x0000FF, whose low byte
    // becomes the first pair, giving "#FF0000". 0xF0CAA6 comes out with its bytes reversed as
    // "#A6CAF0".
    QTest::newRow("pure red") << 255 << "#FF0000";
    QTest::newRow("pure blue") << 16711680 << "#0000FF";
    QTest::newRow("money green") << 0xC0DCC0 << "#C0DCC0";
    QTest::newRow("sky blue") << 0xF0CAA6 << "#A6CAF0";
    // 36095 is 0x008CFF: red FF, green 8C, blue 00.
    QTest::newRow("technique orange") << 36095 << "#FF8C00";
    QTest::newRow("black") << 0 << "#000000";
    // Only the low three bytes count, so 0x80000005 keeps 05 as red.
    QTest::newRow("high byte ignored") << int(0x80000005u) << "#050000";
}

void TestStore::colorToHex()
{
    QFETCH(int, value);
    QFETCH(QString, text);
    QCOMPARE(ColorToHex(value), text);
}

void TestStore::hexToColor_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("pure red") << "#FF0000" << 255;
    QTest::newRow("lower case") << "#c0dcc0" << 0xC0DCC0;
    QTest::newRow("upper case") << "#C0DCC0" << 0xC0DCC0;
    // HexToColor reads the pairs after the first character from last to first. "#ABC" splits into
    // "AB", "C" and nothing, which read back to front give 0xCAB.
    QTest::newRow("short text") << "#ABC" << 0xCAB;
    QTest::newRow("first character not looked at") << "XFF0000" << 255;
    // Only characters two to seven are read, so "zz" never reaches the parser.
    QTest::newRow("characters after the seventh ignored") << "#0000FFzz" << 16711680;
}

void TestStore::hexToColor()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(HexToColor(text), value);
    // Comparing the hex forms shows that the round trip normalises the text: "#c0dcc0" comes back
    // as "#C0DCC0" and "XFF0000" as "#FF0000".
    QCOMPARE(ColorToHex(HexToColor(text)), ColorToHex(value));
}

void TestStore::hexToColorFailures_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");
    // The message shows the text handed to the integer parser: "$" followed by the reversed pairs.
    // An empty or bare "#" input therefore leaves just "$".
    QTest::newRow("empty") << "" << "'$' is not a valid integer value";
    QTest::newRow("hash alone") << "#" << "'$' is not a valid integer value";
    QTest::newRow("not hexadecimal") << "#GGGGGG" << "'$GGGGGG' is not a valid integer value";
    // "#FF 000" splits into "FF", " 0" and "00", which reversed give "$00 0FF"; the blank is
    // passed on, not skipped.
    QTest::newRow("blank inside") << "#FF 000" << "'$00 0FF' is not a valid integer value";
}

void TestStore::hexToColorFailures()
{
    QFETCH(QString, text);
    QFETCH(QString, message);
    try {
        HexToColor(text);
        QFAIL("no conversion error");
    } catch (const ConversionError &e) {
        QCOMPARE(e.message(), message);
    }
}

void TestStore::recordIds()
{
    // Pins the upper-case hex UUID form after the "db-key--" prefix.
    const QRegularExpression form(QStringLiteral("^db-key--[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    const QString a = NewRecordId(QLatin1String(KeyIdPrefix));
    const QString b = NewRecordId(QLatin1String(KeyIdPrefix));
    QVERIFY2(form.match(a).hasMatch(), qPrintable(a));
    // 8 characters of prefix plus 36 for the UUID (32 hex digits and 4 hyphens).
    QCOMPARE(a.size(), qsizetype(8 + 36));
    QVERIFY(a != b);
}

void TestStore::timestampIsLocalWallClock()
{
    const QByteArray oldTz = qgetenv("TZ");
    // A distant time zone and a locale with its own digits would show up in the text if
    // TimestampText converted the zone or used locale formatting.
    qputenv("TZ", "Pacific/Auckland");
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
    const QDateTime moment(QDate(2019, 1, 8), QTime(14, 5, 9), Qt::LocalTime);
    const QString text = TimestampText(moment);
    // Restored before the comparisons, since a failing QCOMPARE returns at once and would
    // otherwise leave the process with the changed zone and locale.
    QLocale::setDefault(QLocale::c());
    if (oldTz.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", oldTz);
    // The wall-clock fields come out unchanged and in Western digits.
    QCOMPARE(text, QStringLiteral("2019-01-08T14:05:09Z"));
    // "YYYY-MM-DDTHH:MM:SSZ" is 20 characters.
    QCOMPARE(CurrentTimestampText().size(), qsizetype(20));
}

void TestStore::orderNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("value");
    QTest::newRow("plain") << "10" << qint64(10);
    QTest::newRow("not a number") << "abc" << qint64(0);
    QTest::newRow("empty") << "" << qint64(0);
    QTest::newRow("leading blanks") << "  7" << qint64(7);
    // Parsing stops at the first non-digit after optional leading blanks and a sign. Text with no
    // digits gives 0 rather than an error.
    QTest::newRow("trailing text") << "12abc" << qint64(12);
    QTest::newRow("negative") << "-3" << qint64(-3);
}

void TestStore::orderNumbers()
{
    QFETCH(QString, text);
    QFETCH(qint64, value);
    QCOMPARE(OrderNumberValue(text), value);
}

void TestStore::parameterList_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QStringList>("params");
    // Names are listed in order of first appearance, not sorted.
    QTest::newRow("order of first appearance") << "SELECT :B, :a, :C" << QStringList{"B", "a", "C"};
    // Matching ignores case, and the first spelling seen is the one kept.
    QTest::newRow("case folded") << "SELECT :PlanID, :PLANID, :planid" << QStringList{"PlanID"};
    QTest::newRow("repeated across statements") << "DELETE FROM x WHERE a IS :ID; DELETE FROM y WHERE b IS :id;"
                                                << QStringList{"ID"};
    // Single-quoted strings and double-quoted identifiers are skipped, as are line and block
    // comments in the next row.
    QTest::newRow("not inside literals") << "SELECT ':NOPE', \":NOPE2\", :YES" << QStringList{"YES"};
    QTest::newRow("not inside comments") << "--:NOPE\nSELECT :YES /* :NOPE3 */" << QStringList{"YES"};
    // A doubled quote stays inside the literal, so the scan must not end the string there.
    QTest::newRow("doubled quote in literal") << "SELECT 'it''s :NOPE', :YES" << QStringList{"YES"};
    QTest::newRow("none") << "SELECT 1" << QStringList{};
}

void TestStore::parameterList()
{
    QFETCH(QString, sql);
    QFETCH(QStringList, params);
    QCOMPARE(Query(sql).params(), params);
}

void TestStore::parametersBindByNameAndPosition()
{
    testsupport::Fixture db;
    Query q(QStringLiteral("SELECT :First || '-' || :second || '-' || :FIRST AS v, typeof(:second) AS t;"),
            &db.connection());
    // Position 0 is :First, and because :FIRST folds to the same name it receives "a" too.
    q.bind(0, QStringLiteral("a"));
    // Names bind ignoring case, so "SECOND" reaches :second.
    q.bind(QStringLiteral("SECOND"), QStringLiteral("42"));
    q.open();
    QCOMPARE(q.rowCount(), 1);
    // Column lookup also ignores case: "V" finds v.
    QCOMPARE(q.field(QStringLiteral("V")), QStringLiteral("a-42-a"));
    QCOMPARE(q.field(QStringLiteral("t")), QStringLiteral("text")); // always bound as text
}

void TestStore::batchOfStatementsSharesValues()
{
    testsupport::Fixture db;
    Query batch(QStringLiteral("--DROP TABLE IF EXISTS nothing;\n"
                               "INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, id) VALUES (:ID, 'one', 'k1');\n"
                               "-- a comment between statements\n"
                               "INSERT INTO testing_guideline_tags (fk_testing_guideline_id, tag, id) VALUES (:id, 'two', 'k2');\n"),
                &db.connection());
    // The "--" lines are skipped, and :ID and :id fold into one parameter.
    QCOMPARE(batch.params(), QStringList{"ID"});
    batch.bind(0, QStringLiteral("test-1"));
    batch.execSQL();
    // Both INSERTs run again with the bound value kept, so 2 statements times 2 runs give the 4
    // rows counted below.
    batch.execSQL(); // prepared statements are reused
    QCOMPARE(db.count(QStringLiteral("testing_guideline_tags"), QStringLiteral("fk_testing_guideline_id = 'test-1'")), 4);
}

void TestStore::literalsAndNulls()
{
    testsupport::Fixture db;
    db.exec(QStringLiteral("INSERT INTO external_references (fk_object_id, source_name, url) VALUES "
                           "('o1', 'mitre-attack', NULL), ('o1', 'other', 'x');"));
    // In SQLite a double-quoted token that names no column falls back to a string literal, so
    // "mitre-attack" matches the source_name value.
    Query q(QStringLiteral("SELECT url, external_id FROM external_references WHERE fk_object_id IS :ID AND "
                           "source_name IS \"mitre-attack\";"),
            &db.connection());
    q.bind(0, QStringLiteral("o1"));
    q.open();
    // Only the 'mitre-attack' row matches; the 'other' row is excluded.
    QCOMPARE(q.rowCount(), 1);
    // A NULL column reads as empty text.
    QVERIFY(q.field(QStringLiteral("url")).isEmpty());
    // external_id was never inserted, so it is NULL as well.
    QVERIFY(q.field(QStringLiteral("external_id")).isEmpty());
    // A name absent from the result set also reads as empty rather than throwing.
    QVERIFY(q.field(QStringLiteral("no such column")).isEmpty());
    q.next();
    QVERIFY(q.eof());
    // Past the last row, field reads give empty text.
    QVERIFY(q.field(QStringLiteral("url")).isEmpty());
}

void TestStore::readsEveryRow()
{
    testsupport::Fixture db;
    // The recursive CTE counts i from 1 to 12345, inserting one row per value with ids "o1" to
    // "o12345".
    db.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 12345) "
                           "INSERT INTO kill_chain_phases (fk_object_id, phase_name) SELECT 'o' || i, 'p' FROM n;"));
    Query q(QStringLiteral("SELECT * FROM kill_chain_phases;"), &db.connection());
    q.open();
    // open must fetch every row, not just a first batch.
    QCOMPARE(q.rowCount(), 12345);
    // moveTo is zero-based, so index 12344 is the 12345th row. The check relies on rows coming
    // back in insertion order, which makes that row "o12345".
    q.moveTo(12344);
    QCOMPARE(q.field(QStringLiteral("fk_object_id")), QStringLiteral("o12345"));
}

void TestStore::errorHookCalledOncePerFailure()
{
    testsupport::Fixture db;
    QStringList seen;
    db.connection().setErrorHook([&](const DatabaseError &e) { seen << e.message(); });

    struct Case { const char *sql; const char *fragment; };
    // The third case fails on its second statement, and the fourth fails on its second statement
    // after a successful SELECT. A failure partway through a batch is still reported once.
    const Case cases[] = {
        {"SELECT * FROM no_such_table;", "no such table"},
        {"SELECT nope FROM sdos_object;", "no such column"},
        {"INSERT INTO sdos_object (id) VALUES ('a'); INSERT INTO sdos_object (id) VALUES ('a');", "UNIQUE"},
        {"SELECT 1; SELECT * FROM missing_later;", "no such table"},
    };
    for (const Case &c : cases) {
        // Cleared for each case so the count below covers only this case's failure.
        seen.clear();
        Query q(QString::fromLatin1(c.sql), &db.connection());
        bool thrown = false;
        try {
            q.execSQL();
        } catch (const DatabaseError &e) {
            thrown = true;
            QVERIFY2(e.message().contains(QLatin1String(c.fragment)), qPrintable(e.message()));
        }
        QVERIFY2(thrown, c.sql);
        // One hook call per failure, not one per statement or per rethrow.
        QCOMPARE(seen.size(), 1);
        QVERIFY(seen.first().contains(QLatin1String(c.fragment)));
    }
    // The connection stays usable after a failure.
    Query ok(QStringLiteral("SELECT COUNT(*) AS n FROM sdos_object;"), &db.connection());
    ok.open();
    // One row: the first INSERT of 'a' in the UNIQUE case succeeded and was not undone when its
    // second INSERT failed.
    QCOMPARE(ok.field(QStringLiteral("n")), QStringLiteral("1"));
}

void TestStore::openingCreatesMissingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.sqlite"));
    Connection c;
    c.open(path);
    // Opening a path that does not exist creates the file rather than failing.
    QVERIFY(QFileInfo::exists(path));
    Query q(QStringLiteral("SELECT COUNT(*) AS n FROM sqlite_master;"), &c);
    q.open();
    // A fresh database has no schema entries.
    QCOMPARE(q.field(QStringLiteral("n")), QStringLiteral("0"));
}

void TestStore::openFailureReported()
{
    QTemporaryDir dir;
    int calls = 0;
    Connection c;
    c.setErrorHook([&](const DatabaseError &) { ++calls; });
    // A folder cannot be opened as a database file.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, c.open(dir.path()));
    // The failed open reaches the hook once, as well as throwing.
    QCOMPARE(calls, 1);
    QVERIFY(!c.isOpen());
    Query q(QStringLiteral("SELECT 1;"), &c);
    // A query on a connection that never opened throws a DatabaseError that also goes through the
    // hook, making the second call.
    QVERIFY_THROWS_EXCEPTION(DatabaseError, q.open());
    QCOMPARE(calls, 2);
}

void TestStore::transactionRollsBackOnFailure()
{
    testsupport::Fixture db;
    Query insert(QStringLiteral("INSERT INTO sdos_object (id, name) VALUES (:id, :name);"), &db.connection());
    try {
        // Leaving this scope by the exception destroys t without a commit, which rolls back x1 and
        // x2 as well.
        Transaction t(db.connection());
        insert.bind(0, QStringLiteral("x1"));
        insert.execSQL();
        insert.bind(0, QStringLiteral("x2"));
        insert.execSQL();
        insert.bind(0, QStringLiteral("x1")); // duplicate key: fails
        insert.execSQL();
        t.commit();
        QFAIL("no failure");
    } catch (const DatabaseError &) {
    }
    // Zero rows: the two inserts that succeeded were undone along with the failed one.
    QCOMPARE(db.count(QStringLiteral("sdos_object")), 0);

    {
        Transaction t(db.connection());
        insert.bind(0, QStringLiteral("y"));
        // The same Query still runs after its failed execution inside the rolled-back transaction.
        insert.execSQL();
        t.commit();
    }
    QCOMPARE(db.count(QStringLiteral("sdos_object")), 1);
}

void TestStore::nestedTransactions()
{
    testsupport::Fixture db;
    Transaction outer(db.connection());
    db.exec(QStringLiteral("INSERT INTO sdos_object (id) VALUES ('outer');"));
    {
        Transaction inner(db.connection());
        db.exec(QStringLiteral("INSERT INTO sdos_object (id) VALUES ('inner');"));
    } // rolled back to its savepoint
    // Only 'outer' remains, because destroying inner without a commit undid only its own insert.
    QCOMPARE(db.count(QStringLiteral("sdos_object")), 1);
    outer.commit();
    // Committing outer keeps its row.
    QCOMPARE(db.count(QStringLiteral("sdos_object")), 1);
}

void TestStore::updateOfMissingRowIsSilent()
{
    testsupport::Fixture db;
    int calls = 0;
    db.connection().setErrorHook([&](const DatabaseError &) { ++calls; });
    Query q(QStringLiteral("UPDATE testing_guideline SET marked_color = :C WHERE id IS :ID;"), &db.connection());
    q.bind(0, QStringLiteral("#FF0000"));
    q.bind(1, QStringLiteral("gone"));
    // The WHERE matches no row. Zero rows changed is not treated as a failure, so neither an
    // exception nor a hook call follows.
    q.execSQL();
    QCOMPARE(calls, 0);
}

void TestStore::bindsOfParametersTheStatementLacksAreRefused_data()
{
    // A delete of the row "keep", with a bind the statement does not have.
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("name"); // empty: bind by position
    QTest::addColumn<int>("position");
    const QString del = QStringLiteral("DELETE FROM sdos_object WHERE id IS :ID;");
    // A name that folds to no parameter of the text.
    QTest::newRow("a misspelt name") << del << "IDD" << 0;
    QTest::newRow("a name of another statement") << del << "PLAN_ID" << 0;
    // Position 1 is past the only parameter, which is at index 0.
    QTest::newRow("a position past the last") << del << "" << 1;
    QTest::newRow("a position before the first") << del << "" << -1;
    // With an unnamed "?" in the text, even a bind to the existing :ID is refused.
    QTest::newRow("a parameter without a name in the text")
        << "DELETE FROM sdos_object WHERE id IS :ID OR id IS ?;" << "ID" << 0;
}

// A bind that reaches no parameter would leave the parameter empty, and the
// statement would read or delete other rows than meant.
void TestStore::bindsOfParametersTheStatementLacksAreRefused()
{
    QFETCH(QString, sql);
    QFETCH(QString, name);
    QFETCH(int, position);
    testsupport::Fixture db;
    // The row with an empty id is there to be hit if a refused bind let the parameter through as
    // empty text.
    db.exec(QStringLiteral("INSERT INTO sdos_object (id) VALUES ('keep'); INSERT INTO sdos_object (id) VALUES ('');"));
    Query q(sql, &db.connection());
    bool refused = false;
    try {
        if (name.isEmpty())
            q.bind(position, QStringLiteral("keep"));
        else
            q.bind(name, QStringLiteral("keep"));
        q.execSQL();
    } catch (const DatabaseError &e) {
        refused = true;
        // The message carries the SQL text, so a log shows which statement received the bad bind.
        QVERIFY2(e.message().contains(sql), qPrintable(e.message()));
    }
    QVERIFY(refused);
    // Both rows remain, whether the refusal came at bind or at execSQL.
    QCOMPARE(db.count(QStringLiteral("sdos_object")), 2);
}

// A write inside a read would run as a savepoint of the read and fail at
// once beside another program's write, where a write of its own waits for
// the lock: refused where it is made, for the developer to see.
void TestStore::writeInsideAReadIsRefused()
{
    testsupport::Fixture db;
    int hookCalls = 0;
    db.connection().setErrorHook([&](const DatabaseError &) { ++hookCalls; });
    {
        Transaction read(db.connection(), Transaction::Read);
        // Refused at construction with std::logic_error, before any SQL runs.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, Transaction(db.connection(), Transaction::Write));
        {
            Transaction innerRead(db.connection(), Transaction::Read);
            // Refused at any depth of nested reads.
            QVERIFY_THROWS_EXCEPTION(std::logic_error, Transaction(db.connection(), Transaction::Write));
        }
        // Still refused after the inner read ended, since the outer read is open.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, Transaction(db.connection(), Transaction::Write));
    }
    // The read over, a write of its own takes the write lock and waits for
    // another program's commit.
    testsupport::OtherConnection other(db.path());
    // The other connection holds the write lock with an uncommitted insert; exec returns empty
    // text on success.
    QCOMPARE(other.exec("BEGIN IMMEDIATE; INSERT INTO sdos_object (id) VALUES ('other');"), QString());
    std::thread committer([&] {
        // This 300 ms hold is what the 250 ms lower bound below measures, with slack for timer
        // granularity.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other.exec("COMMIT;");
    });
    QElapsedTimer waited;
    waited.start();
    QString failure;
    try {
        // Waits on the lock held by the other connection instead of failing at once.
        Transaction write(db.connection(), Transaction::Write);
        db.exec(QStringLiteral("INSERT INTO sdos_object (id) VALUES ('mine');"));
        write.commit();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Joined before any comparison, so a failing QCOMPARE cannot leave the thread running with
    // references into this frame.
    committer.join();
    QCOMPARE(failure, QString());
    QVERIFY2(waited.elapsed() >= 250, qPrintable(QString::number(waited.elapsed())));
    // 'other' and 'mine': both writes committed.
    QCOMPARE(db.count(QStringLiteral("sdos_object")), 2);
    // Waiting for the lock raised no error reports.
    QCOMPARE(hookCalls, 0);
}

void TestStore::commitOfAnEndedTransactionIsRefused()
{
    testsupport::Fixture db;
    int hookCalls = 0;
    db.connection().setErrorHook([&](const DatabaseError &) { ++hookCalls; });
    // The first pass ends by rollback, the second by commit.
    for (const bool rolledBack : {true, false}) {
        Transaction t(db.connection());
        db.exec(QStringLiteral("INSERT INTO sdos_object (id) VALUES ('x');"));
        if (rolledBack)
            t.rollback();
        else
            t.commit();
        // A second commit after either ending throws logic_error.
        QVERIFY_THROWS_EXCEPTION(std::logic_error, t.commit());
    }
    // No database message: the mistake is the caller's, not the store's.
    QCOMPARE(hookCalls, 0);
    // Only the committed pass's 'x' remains.
    QCOMPARE(db.count(QStringLiteral("sdos_object")), 1);
}

// QTEST_GUILESS_MAIN builds a QCoreApplication, enough for these tests without a GUI.
QTEST_GUILESS_MAIN(TestStore)
#include "tst_store.moc"

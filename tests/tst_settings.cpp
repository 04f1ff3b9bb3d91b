#include "settings/app_state.h"
#include "support/run_self.h"
#include "support/system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

// Data tables carry whole records; declared before the first table uses the type.
Q_DECLARE_METATYPE(AppState)

// QTEST_MAIN creates the test object itself, on the stack and without a parent.
class TestSettings : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test pairs slots by name: the one ending in _data fills the table, then the plain one
    // runs once per row.
    void writer_bytes_data();
    void writer_bytes();
    void loader_data();
    void loader();
    void missing_file_gives_defaults();
    void round_trip_of_any_text();
    void failed_save_is_silent();
    void special_files_give_defaults_data();
    void special_files_give_defaults();
    void load_in_child();
};

namespace {

// Sets only the list. Rows built with this expect word wrap on, "Segoe UI" and 12 for the rest, so
// a fresh AppState must carry the same values as AppState::defaults().
AppState with_recent(QStringList recent)
{
    AppState state;
    state.recent_files = std::move(recent);
    return state;
}

QByteArray write_temp(const QTemporaryDir &dir, const QByteArray &bytes)
{
    QFile file(dir.filePath(QStringLiteral("settings.json")));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        // Ends the whole run, because QVERIFY returns without a value and this helper has to
        // return a path.
        qFatal("cannot write the fixture");
    }
    // The path is copied out first, then the destructor of `file` flushes and closes it, so the
    // bytes are on disk before the caller loads them.
    return file.fileName().toUtf8();
}

// What special_files_give_defaults hands to load_in_child: the settings file, and the font size its
// load must give.
constexpr char SETTINGS_UNDER_TEST[] = "QUILLO_TEST_SETTINGS_FILE";
constexpr char EXPECTED_FONT_SIZE[] = "QUILLO_TEST_EXPECTED_FONT_SIZE";

} // namespace

void TestSettings::writer_bytes_data()
{
    QTest::addColumn<AppState>("state");
    QTest::addColumn<QByteArray>("expected");

    // An empty list stays on one line as [], the indent is two spaces, and no newline follows the
    // closing brace.
    QTest::newRow("defaults") << AppState::defaults()
                              << QByteArray("{\n  \"recent_files\": [],\n  \"word_wrap\": true,\n"
                                            "  \"font_family\": \"Segoe UI\",\n  \"font_size\": 12\n}");
    // Backslashes are doubled in JSON and again in the C++ literal, so four in the expected text
    // are two in the file and one in the path. The a-umlaut must come out as an escape with
    // lower-case digits, not as raw UTF-8.
    AppState custom =
        with_recent({ QStringLiteral("C:\\Users\\ann\\notes.txt"), QStringLiteral("/home/j\u00e4/a.md") });
    custom.word_wrap = false;
    custom.font_family = QStringLiteral("Fira \"Mono\"");
    custom.font_size = 9;
    QTest::newRow("two entries, backslashes, quotes, a-umlaut")
        << custom
        << QByteArray("{\n  \"recent_files\": [\n    \"C:\\\\Users\\\\ann\\\\notes.txt\",\n"
                      "    \"/home/j\\u00e4/a.md\"\n  ],\n  \"word_wrap\": false,\n"
                      "  \"font_family\": \"Fira \\\"Mono\\\"\",\n  \"font_size\": 9\n}");
    // U+0001 and U+007F have no short escape and get four hex digits, the slash is left as it is,
    // and U+1F600, which lies above U+FFFF, becomes the UTF-16 pair d83d de00.
    QTest::newRow("control characters, slash, surrogate pair, CJK")
        << with_recent({ QStringLiteral("a\b\f\n\r\t\u0001\u007f/\U0001F600\u6587") })
        << QByteArray("{\n  \"recent_files\": [\n    "
                      "\"a\\b\\f\\n\\r\\t\\u0001\\u007f/\\ud83d\\ude00\\u6587\"\n  ],\n"
                      "  \"word_wrap\": true,\n  \"font_family\": \"Segoe UI\",\n  \"font_size\": 12\n}");
    QTest::newRow("one entry") << with_recent({ QStringLiteral("x") })
                               << QByteArray(
                                      "{\n  \"recent_files\": [\n    \"x\"\n  ],\n  \"word_wrap\": true,\n"
                                      "  \"font_family\": \"Segoe UI\",\n  \"font_size\": 12\n}");
}

void TestSettings::writer_bytes()
{
    QFETCH(AppState, state);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.json"));
    save_state(state, file);
    QFile written(file);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), expected);
    QCOMPARE(load_state(file), state);
}

void TestSettings::loader_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<AppState>("expected");

    const AppState defaults = AppState::defaults();
    AppState other;
    other.word_wrap = false;
    other.font_family = QStringLiteral("Mono");
    other.font_size = 20;

    QTest::newRow("empty file") << QByteArray() << defaults;
    QTest::newRow("array, not an object") << QByteArray("[]") << defaults;
    // The comma before the brace makes the whole document invalid. A loader that kept what it had
    // read so far would give word_wrap false.
    QTest::newRow("not json") << QByteArray("{\"word_wrap\": false,}") << defaults;
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF{\"word_wrap\": false}") << defaults;
    QTest::newRow("invalid utf-8 in a string") << QByteArray("{\"font_family\": \"caf\xE9\"}") << defaults;
    // The explicit length is needed because the one-argument constructor stops at the first NUL.
    // 25 is 16 bytes of JSON, the NUL, 7 of "garbage" and the literal's own terminator.
    QTest::newRow("NUL then garbage") << QByteArray("{\"font_size\": 9}\0garbage", 25) << defaults;
    QTest::newRow("trailing garbage") << QByteArray("{\"font_size\": 9} x") << defaults;
    QTest::newRow("all keys, extra key ignored") << QByteArray(
        "{\"theme\": \"x\", \"word_wrap\": false, \"font_family\": \"Mono\", \"font_size\": 20}")
                                                 << other;
    QTest::newRow("recent_files a string, others kept") << QByteArray(
        "{\"recent_files\": \"a\", \"word_wrap\": false, \"font_family\": \"Mono\", \"font_size\": 20}")
                                                        << other;
    // Order and repeats survive, giving b, a, b: the loader filters by type and does not remove
    // duplicates. The "c" inside the nested array is not lifted out.
    QTest::newRow("non-string elements removed")
        << QByteArray("{\"recent_files\": [1, \"b\", null, [\"c\"], \"a\", \"b\"]}")
        << with_recent({ QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b") });
    QTest::newRow("later duplicate wins")
        << QByteArray("{\"font_size\": 30, \"font_size\": 20, \"word_wrap\": "
                      "true, \"word_wrap\": false, \"font_family\": \"Mono\"}")
        << other;
    QTest::newRow("escaped a-umlaut")
        << QByteArray("{\"recent_files\": [\"/j\\u00e4\"]}") << with_recent({ QStringLiteral("/j\u00e4") });
    QTest::newRow("raw utf-8 a-umlaut")
        << QByteArray("{\"recent_files\": [\"/j\xC3\xA4\"]}") << with_recent({ QStringLiteral("/j\u00e4") });
    // A string that starts with U+FEFF keeps it, escaped or raw (a byte-order mark only matters at
    // the start of the file).
    AppState leading_feff = with_recent({ QStringLiteral("\uFEFF/a"), QStringLiteral("\uFEFF") });
    leading_feff.font_family = QStringLiteral("\uFEFFMono");
    QTest::newRow("strings starting with U+FEFF") << QByteArray(
        "{\"recent_files\": [\"\\ufeff/a\", \"\xEF\xBB\xBF\"], \"font_family\": \"\\uFEFFMono\"}")
                                                  << leading_feff;

    const QStringList twelve = [] {
        QStringList list;
        for (int i = 0; i < 12; ++i) {
            list << QStringLiteral("/f%1").arg(i);
        }
        return list;
    }();
    QByteArray twelve_json = "{\"recent_files\": [";
    for (const QString &path : twelve) {
        twelve_json += '"' + path.toUtf8() + "\",";
    }
    // Drops the comma after the last path. With it left in, the text would be invalid JSON and
    // load as defaults, as in the "not json" row.
    twelve_json.chop(1);
    twelve_json += "]}";
    QTest::newRow("twelve entries all kept") << twelve_json << with_recent(twelve);

    // Scalars of the wrong type or out of range fall back to that field's default.
    QTest::newRow("wrap as string") << QByteArray("{\"word_wrap\": \"false\"}") << defaults;
    QTest::newRow("family as number") << QByteArray("{\"font_family\": 3}") << defaults;
    QTest::newRow("size as string") << QByteArray("{\"font_size\": \"20\"}") << defaults;
    QTest::newRow("size as fraction") << QByteArray("{\"font_size\": 12.5}") << defaults;
    QTest::newRow("size as bool") << QByteArray("{\"font_size\": true}") << defaults;
    QTest::newRow("size zero") << QByteArray("{\"font_size\": 0}") << defaults;
    QTest::newRow("size negative") << QByteArray("{\"font_size\": -4}") << defaults;
    QTest::newRow("size huge") << QByteArray("{\"font_size\": 18446744073709551615}") << defaults;
    QTest::newRow("size past int") << QByteArray("{\"font_size\": 4294967308}") << defaults;
    // One hundred thousand unclosed brackets: a parser that recursed once per bracket without a
    // limit could run out of stack instead of returning.
    QTest::newRow("deep nesting") << QByteArray(100000, '[') << defaults;
}

void TestSettings::loader()
{
    QFETCH(QByteArray, bytes);
    QFETCH(AppState, expected);
    QTemporaryDir dir;
    const QString file = QString::fromUtf8(write_temp(dir, bytes));
    QCOMPARE(load_state(file), expected);
}

void TestSettings::missing_file_gives_defaults()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("none.json"));
    QCOMPARE(load_state(file), AppState::defaults());
    QVERIFY(!QFile::exists(file));
    // A folder where the file should be is unreadable, not fatal.
    QCOMPARE(load_state(dir.path()), AppState::defaults());
}

void TestSettings::round_trip_of_any_text()
{
    AppState state = with_recent(
        { QStringLiteral("\u00a0\u2028\U0001F600\\\"/\t"), QString(), QStringLiteral("\uFEFF/leading") });
    state.font_family = QStringLiteral("\u5b8b\u4f53");
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("s.json"));
    save_state(state, file);
    QCOMPARE(load_state(file), state);
}

void TestSettings::failed_save_is_silent()
{
    QTemporaryDir dir;
    // The folder of the file does not exist: nothing is written, nothing is thrown or printed.
    const QString file = dir.filePath(QStringLiteral("missing/s.json"));
    save_state(AppState::defaults(), file);
    // A save that created the missing folder by itself would leave the file here and fail.
    QVERIFY(!QFile::exists(file));
}

void TestSettings::special_files_give_defaults_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("font_size"); // what the load gives; 12 is the default

    QTest::newRow("named pipe") << QStringLiteral("fifo") << 12;
    QTest::newRow("folder") << QStringLiteral("folder") << 12;
#ifdef Q_OS_WIN
    QTest::newRow("character device NUL") << QStringLiteral("device") << 12;
#else
    QTest::newRow("character device /dev/zero") << QStringLiteral("device") << 12;
#endif
    QTest::newRow("over the size limit") << QStringLiteral("large") << 12;
    QTest::newRow("at the size limit") << QStringLiteral("limit") << 20;
    QTest::newRow("unreadable") << QStringLiteral("unreadable") << 12;
}

void TestSettings::special_files_give_defaults()
{
    QFETCH(QString, kind);
    QFETCH(int, font_size);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString file = dir.filePath(QStringLiteral("settings.json"));
    // A settings file that sets the font size to 20, padded with spaces to `size` bytes.
    const auto write_settings = [&](qint64 size) {
        QByteArray bytes = "{\"font_size\": 20}";
        bytes += QByteArray(size - bytes.size(), ' ');
        QFile out(file);
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
    };
#ifdef Q_OS_WIN
    // A pipe that no one writes to, a device, a file that another program holds open unshared.
    std::unique_ptr<NamedPipe> pipe;
    std::unique_ptr<HeldOpen> held;
    if (kind == QStringLiteral("fifo")) {
        pipe = std::make_unique<NamedPipe>(QFileInfo(dir.path()).fileName());
        QVERIFY(pipe->made());
        file = pipe->path;
    } else if (kind == QStringLiteral("device")) {
        file = QStringLiteral("\\\\.\\NUL");
    }
#else
    if (kind == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    } else if (kind == QStringLiteral("device")) {
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), file));
    }
#endif
    if (kind == QStringLiteral("folder")) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("settings.json")));
    } else if (kind == QStringLiteral("large")) {
        QVERIFY(write_settings(MAX_SETTINGS_FILE_SIZE + 1));
    } else if (kind == QStringLiteral("limit")) {
        QVERIFY(write_settings(MAX_SETTINGS_FILE_SIZE));
    } else if (kind == QStringLiteral("unreadable")) {
        QVERIFY(write_settings(100));
#ifdef Q_OS_WIN
        held = std::make_unique<HeldOpen>(file, false);
        QVERIFY(held->held());
#else
        QCOMPARE(::chmod(QFile::encodeName(file).constData(), 0), 0);
#endif
    }

    // The load runs in a child with a time limit, so that a load that waits for the pipe's writer or
    // reads the device without end fails here instead of hanging. Root reads any file: the unreadable
    // one is loaded as nobody.
    const bool as_nobody = kind == QStringLiteral("unreadable") && ignores_file_modes();
#ifdef Q_OS_WIN
    const RunAs *const user = nullptr;
#else
    const RunAs nobody { 65534, 65534, {} };
    const RunAs *const user = as_nobody ? &nobody : nullptr;
    if (as_nobody) {
        QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0711), 0);
    }
#endif
    QProcessEnvironment environment;
    environment.insert(QLatin1String(SETTINGS_UNDER_TEST), file);
    environment.insert(QLatin1String(EXPECTED_FONT_SIZE), QString::number(font_size));
    const ChildRun child = run_self({ QStringLiteral("load_in_child") }, environment, user, 30000);
    QVERIFY2(child.started, "the test executable did not start again");
    QVERIFY2(child.finished, "loading the settings did not end within 30 seconds");
    if (as_nobody && !child.output.contains(QStringLiteral("Totals:"))) {
        QSKIP(qPrintable(QStringLiteral("the load cannot run as nobody here: ") + child.output));
    }
    QVERIFY2(child.passed, qPrintable(child.output));
    QVERIFY2(child.output.contains(QStringLiteral("PASS   : TestSettings::load_in_child()")),
        qPrintable(child.output));
}

void TestSettings::load_in_child()
{
    const QString file = qEnvironmentVariable(SETTINGS_UNDER_TEST);
    if (file.isEmpty()) {
        QSKIP("loads the settings file that special_files_give_defaults names");
    }
    AppState expected;
    expected.font_size = qEnvironmentVariableIntValue(EXPECTED_FONT_SIZE);
    QCOMPARE(load_state(file), expected);
}

// Starts without a GUI application, so no display is needed; the child comes through this same
// main and picks its slot from the argument.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"

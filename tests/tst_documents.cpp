#include "documents/document_tab.h"
#include "documents/files/file_io.h"
#include "documents/jobs/document_loader.h"
#include "documents/text/text_codec.h"
#include "support/files.h"
#include "support/system.h"
#include "support/ui.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cstddef>

// QTEST_MAIN creates the test object itself, on the stack and without a parent.
class TestDocuments : public QObject // clazy:exclude=ctor-missing-parent-argument
{
    Q_OBJECT

private Q_SLOTS:
    void reading_data();
    void reading();
    void reading_in_pieces_data();
    void reading_in_pieces();
    void reading_in_random_pieces();
    void load_leaves_a_clean_tab_data();
    void load_leaves_a_clean_tab();
    void load_reads_a_growing_file();
    void sizes_read_apart_data();
    void sizes_read_apart();
    void cancelled_load_changes_nothing();
    void round_trip_data();
    void round_trip();
    void new_tab_and_typing();
    void load_and_save_set_title_and_marker();
    void settings_taken_at_construction_data();
    void settings_taken_at_construction();
    void shift_return_breaks_the_line_data();
    void shift_return_breaks_the_line();
    void failed_load_changes_nothing_data();
    void failed_load_changes_nothing();
    void failed_save_changes_nothing_data();
    void failed_save_changes_nothing();
    void full_disk_keeps_the_old_file_data();
    void full_disk_keeps_the_old_file();
    void save_keeps_mode_and_symbolic_link();
    void permission_rules_data();
    void permission_rules();
    void unreadable_file_is_refused();
    void permission_checks_as_normal_user();
#ifdef Q_OS_WIN
    void file_held_open_elsewhere();
#endif
};

namespace {

// Byte and text literals that may hold NUL, a leading U+FEFF or lone hex escapes, taken exactly.
template <std::size_t N> QByteArray bytes(const char (&literal)[N])
{
    // N counts the NUL that ends the literal, so one is taken off; giving the length keeps any NUL
    // inside. For "a\0b\n\0" N is 6 and the array holds 5 bytes, where a plain const char *
    // constructor would stop after the "a".
    return QByteArray(literal, qsizetype(N - 1));
}

template <std::size_t N> QString text(const char16_t (&literal)[N])
{
    // QChar is one UTF-16 unit, just like char16_t, so the units are copied as they stand. No
    // decoder runs over them that could drop a leading U+FEFF or stop at a NUL.
    return QString(reinterpret_cast<const QChar *>(literal), qsizetype(N - 1));
}

// Unix mode bits (as for chmod) as the toolkit's permissions, for a file the caller owns.
QFile::Permissions permissions(int mode)
{
    QFile::Permissions result;
    // QFile::permissions() reports the rights of the current user beside those of the owner. Both
    // sets are filled from the same mode digit, or comparing with a mode read back from the disk
    // would fail.
    const QFile::Permission owner[] = { QFile::ReadOwner, QFile::WriteOwner, QFile::ExeOwner };
    const QFile::Permission user[] = { QFile::ReadUser, QFile::WriteUser, QFile::ExeUser };
    const QFile::Permission group[] = { QFile::ReadGroup, QFile::WriteGroup, QFile::ExeGroup };
    const QFile::Permission other[] = { QFile::ReadOther, QFile::WriteOther, QFile::ExeOther };
    for (int bit = 0; bit < 3; ++bit) {
        // The mask runs 4, 2, 1 for read, write and execute, the order of the arrays above. For
        // 0640 the owner digit 6 matches 4 and 2, the group digit 4 matches only 4, and the last
        // digit adds nothing.
        const int mask = 4 >> bit;
        if (mode & (mask << 6)) {
            result |= owner[bit];
            result |= user[bit];
        }
        if (mode & (mask << 3)) {
            result |= group[bit];
        }
        if (mode & mask) {
            result |= other[bit];
        }
    }
    return result;
}

// The document as the decoder gives it when it is cut into pieces of `sizes` bytes in turn (the
// last size repeating); `malformed`, when given, receives the decoder's count of bytes that were not
// UTF-8.
QString decode_in_pieces(const QByteArray &input, const QList<qsizetype> &sizes, qint64 *malformed = nullptr)
{
    // One decoder lives through the whole input, since it must remember a sequence or a CR LF that
    // a cut has split. Its text comes out with line breaks already made LF.
    PieceDecoder decoder;
    QString text;
    qsizetype at = 0;
    for (qsizetype i = 0; at < input.size(); ++i) {
        // With sizes 1 and 3, six bytes are cut into 1, 3 and 2: the index stays at the last size,
        // and the last piece shrinks to what is left. The list must not be empty, and its last
        // size must be above zero while input remains, or the loop would not end.
        const qsizetype size = qMin(sizes.at(qMin(i, sizes.size() - 1)), input.size() - at);
        text += decoder.decode(QByteArrayView(input).sliced(at, size));
        at += size;
    }
    // An input that ends inside a sequence gets its U+FFFD only here, because until then more
    // bytes could have completed it. Empty input skips the loop and comes straight to this call.
    // The malformed count is read afterwards so that it covers such an ending.
    text += decoder.finish();
    if (malformed) {
        *malformed = decoder.malformed_bytes();
    }
    return text;
}

// How many bytes of `input` are not UTF-8: all but those that its well-formed sequences take. (None of
// the inputs holds a U+FFFD of its own.)
qint64 bytes_not_utf8(const QByteArray &input)
{
    // Removing each U+FFFD leaves the well-formed part, whose UTF-8 length is taken from the
    // whole. For "caf" and a lone E9 that is 4 - 3 = 1. A truncated E2 82 gives a single U+FFFD
    // but counts as 2, so this counts bytes and not replacement characters.
    return input.size() - decode_utf8_lossy(input).remove(QChar(0xFFFD)).toUtf8().size();
}

// Lines of text with accents, CJK and an emoji, `count` of them, ending in CR LF.
QByteArray many_lines(int count)
{
    // Characters of one to four bytes and a two-byte line end make small pieces cut through
    // sequences and through CR LF. As the last line is ended too, an editor shows one more, empty,
    // line than `count`.
    QByteArray data;
    for (int i = 0; i < count; ++i) {
        data += "line " + QByteArray::number(i) + " caf\xC3\xA9 \xE6\x96\x87 \xF0\x9F\x98\x80\r\n";
    }
    return data;
}

} // namespace

void TestDocuments::reading_data()
{
    // Column names and types must match the QFETCH lines of both tests that use this table,
    // reading and reading_in_pieces.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << bytes("Hello, world") << text(u"Hello, world");
    QTest::newRow("two- and three-byte")
        << bytes("\xC3\xA9\xE2\x82\xAC\xE6\x96\x87") << text(u"\u00E9\u20AC\u6587");
    // The second character is U+10FFFF, the last code point there is; a row further down takes the
    // next value up, which is malformed.
    QTest::newRow("four-byte") << bytes("\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF") << text(u"\U0001F600\U0010FFFF");
    QTest::newRow("nul and controls") << bytes("a\0\x01\x1B\x7F") << text(u"a\0\x01\x1B\x7F");
    QTest::newRow("noncharacters") << bytes("\xEF\xB7\x90\xEF\xB7\x91\xEF\xBF\xBE\xEF\xBF\xBF")
                                   << text(u"\uFDD0\uFDD1\uFFFE\uFFFF");
    // A byte-order mark is part of the document here and not a hint to the decoder, so that saving
    // can write it back.
    QTest::newRow("bom kept") << bytes("\xEF\xBB\xBFhi") << text(u"\uFEFFhi");
    QTest::newRow("bom kept before a malformed byte")
        << bytes("\xEF\xBB\xBFhi\xFF") << text(u"\uFEFFhi\uFFFD");
    QTest::newRow("latin-1 byte at the end") << bytes("caf\xE9") << text(u"caf\uFFFD");
    // E2 82 is a correct start of a three-byte sequence, so the two bytes share one U+FFFD. The 41
    // that breaks it off is not swallowed and comes out as "A".
    QTest::newRow("truncated three-byte") << bytes("\xE2\x82\x41") << text(u"\uFFFDA");
    // C0 can't begin any sequence, so it's replaced alone and the 80 after it is a stray. In the
    // next three rows the second byte is outside the range its lead byte allows (A0 to BF after
    // E0, 80 to 9F after ED, 80 to 8F after F4), so there too each byte gets its own U+FFFD.
    QTest::newRow("overlong two-byte") << bytes("\xC0\x80") << text(u"\uFFFD\uFFFD");
    QTest::newRow("overlong three-byte") << bytes("\xE0\x80\x80") << text(u"\uFFFD\uFFFD\uFFFD");
    QTest::newRow("surrogate") << bytes("\xED\xA0\x80") << text(u"\uFFFD\uFFFD\uFFFD");
    QTest::newRow("above U+10FFFF") << bytes("\xF4\x90\x80\x80") << text(u"\uFFFD\uFFFD\uFFFD\uFFFD");
    QTest::newRow("stray continuation bytes") << bytes("a\x80\xBF.") << text(u"a\uFFFD\uFFFD.");
    QTest::newRow("lone lead bytes F5..FF")
        << bytes("\xF5\xF8\xFB\xFC\xFE\xFF") << text(u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD");
    // Three of four bytes are a correct start, so the end of the input turns them into one U+FFFD,
    // not three.
    QTest::newRow("truncated four-byte at the end") << bytes("ab\xF0\x9F\x98") << text(u"ab\uFFFD");
    QTest::newRow("malformed at the start") << bytes("\x80xyz") << text(u"\uFFFDxyz");
    QTest::newRow("mixed valid and invalid") << bytes("\xC3\xA9\xFFx\xE2\x82\xAC\xC3y\xF0\x9F\x98\x80\xC3")
                                             << text(u"\u00E9\uFFFDx\u20AC\uFFFDy\U0001F600\uFFFD");
    // The example of the Unicode standard for maximal subparts (chapter 3, U+FFFD substitution).
    QTest::newRow("maximal subparts") << bytes("\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64")
                                      << text(u"a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd");

    // Long valid stretches around a malformed byte, where the decoder leaves its fast path.
    QByteArray long_input;
    QString long_expected;
    for (int i = 0; i < 2000; ++i) {
        long_input += bytes("line \xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\n");
        long_expected += text(u"line \u00E9\u20AC\U0001F600\n");
        // True at 250, 750, 1250 and 1750, so four broken sequences lie between long valid
        // stretches. Each is cut off by the "l" of the next line and gives one U+FFFD.
        if (i % 500 == 250) {
            long_input += bytes("\xE2\x82");
            long_expected += QChar(0xFFFD);
        }
    }
    QTest::newRow("long text with a few malformed bytes") << long_input << long_expected;

    QTest::newRow("crlf") << bytes("a\r\nb\r\n") << text(u"a\nb\n");
    QTest::newRow("lone cr") << bytes("a\rb\r") << text(u"a\nb\n");
    // The first CR stands alone and the second belongs to the LF, which makes two breaks. LF CR in
    // the next row is also two, since only CR followed by LF is a pair.
    QTest::newRow("cr cr lf") << bytes("a\r\r\nb") << text(u"a\n\nb");
    QTest::newRow("lf cr") << bytes("a\n\rb") << text(u"a\n\nb");
    QTest::newRow("cr after a malformed byte") << bytes("\xFF\r\xE2\x82\r\n") << text(u"\uFFFD\n\uFFFD\n");
}

void TestDocuments::reading()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);

    // Decoding leaves CR in place, so the breaks are unified in a second step. The later tests
    // build their expected text with this same pair of calls.
    QCOMPARE(unify_line_breaks(decode_utf8_lossy(input)), expected);
}

void TestDocuments::reading_in_pieces_data() { reading_data(); }

void TestDocuments::reading_in_pieces()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);

    // Every cut into two pieces, when there are not too many: a CR LF, a sequence or the BOM cut
    // at each of its bytes.
    if (input.size() <= 256) {
        // Both ends are included: a cut at 0 gives an empty first piece, and a cut at the full
        // size leaves nothing for the second. The decoder must take an empty piece without losing
        // its place.
        for (qsizetype cut = 0; cut <= input.size(); ++cut) {
            QCOMPARE(decode_in_pieces(input, { cut, input.size() }), expected);
        }
    }
    // Sizes 1 to 3 split multi-byte sequences over several pieces, 5 shifts the cuts along, and
    // 4096 takes the short rows whole while still cutting the long one.
    for (const qsizetype size : { 1, 2, 3, 5, 4096 }) {
        QCOMPARE(decode_in_pieces(input, { size }), expected);
    }
    // The same through a tab, reading that few bytes at a time, against a tab that reads the whole
    // file at once. (The editor itself turns U+FDD0 and U+FDD1 into line breaks.)
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("pieces.txt"));
    QVERIFY(write_bytes(file, input));
    AppState state;
    DocumentTab whole(state);
    // One more than the file holds, so that one piece can take it all and the size is still 1 for
    // the empty row.
    whole.piece_size = input.size() + 1;
    QVERIFY(load_and_wait(whole, file).ok);
    // Each byte that is not UTF-8 is counted once, wherever the pieces were cut.
    QCOMPARE(whole.malformed_bytes, bytes_not_utf8(input));
    // The tabs are compared with each other and not with `expected`, since the editor changes some
    // characters itself and does so alike for both.
    for (const qint64 size : { 1, 3 }) {
        DocumentTab tab(state);
        tab.piece_size = size;
        QVERIFY(load_and_wait(tab, file).ok);
        QCOMPARE(tab.text(), whole.text());
        QCOMPARE(tab.malformed_bytes, whole.malformed_bytes);
    }
}

void TestDocuments::reading_in_random_pieces()
{
    // Bytes that make line breaks, sequences, malformed sequences and byte-order marks, cut at
    // random places.
    static const QByteArray alphabet(
        "a\r\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xEF\xBB\xBF\xED\xA0\xF4\x90\xC0\xFF");
    // The seed is printed when a round fails. Setting it here by hand brings back the same inputs
    // and cuts, including the sizes, which the message does not show.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    QList<qsizetype> sizes;
    for (int round = 0; round < 3000; ++round) {
        // The upper bound is exclusive, so an input has 0 to 119 bytes. The loop below writes each
        // of them, which is why they may start uninitialized.
        QByteArray input(random.bounded(0, 120), Qt::Uninitialized);
        for (char &byte : input) {
            // Single bytes are drawn, so whole sequences and broken ones arise by chance. The
            // alphabet has no BD, so no input can spell U+FFFD (EF BF BD), which bytes_not_utf8
            // relies on.
            byte = alphabet.at(random.bounded(qsizetype(0), alphabet.size()));
        }
        sizes.clear();
        for (int i = 0; i < 8; ++i) {
            // Pieces of 1 to 8 bytes; the eighth size repeats when the input is longer than all
            // eight together.
            sizes << random.bounded(1, 9);
        }
        const QString expected = unify_line_breaks(decode_utf8_lossy(input));
        // Starts at a count that can't be right, so a value that was not filled in would fail. The
        // condition below decodes first and looks at the count second, and && keeps that order.
        qint64 malformed = -1;
        QVERIFY2(decode_in_pieces(input, sizes, &malformed) == expected && malformed == bytes_not_utf8(input),
            qPrintable(
                QStringLiteral("seed %1, input %2").arg(seed).arg(QString::fromLatin1(input.toHex()))));
    }
}

void TestDocuments::load_leaves_a_clean_tab_data()
{
    QTest::addColumn<qint64>("piece_size");
    QTest::newRow("a byte at a time") << qint64(1);
    QTest::newRow("seven bytes") << qint64(7);
    // Thousands of lines in one piece, which go into the editor a few thousand at a time.
    QTest::newRow("a megabyte") << qint64(1024 * 1024);
}

void TestDocuments::load_leaves_a_clean_tab()
{
    QFETCH(qint64, piece_size);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("lines.txt"));
    // Lines of 23 to 26 bytes make 258,890 bytes in all, so the largest piece size of the table
    // takes the whole file at once.
    const QByteArray data = many_lines(10000);
    QVERIFY(write_bytes(file, data));

    AppState state;
    DocumentTab tab(state);
    tab.piece_size = piece_size;
    // Connected before the load, so that the count below shows the whole load to be one `changed`,
    // however many pieces it took.
    QSignalSpy changed(&tab, &DocumentTab::changed);
    QVERIFY(load_and_wait(tab, file).ok);
    QCOMPARE(tab.text(), unify_line_breaks(decode_utf8_lossy(data)));
    // 10000 ended lines leave an empty block after the last break, hence the one extra.
    QCOMPARE(tab.editor->blockCount(), 10001);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(tab.title(), QStringLiteral("lines.txt"));
    QVERIFY(!tab.is_dirty());
    // If the loaded text were an undo step, a single undo in a freshly opened file would empty it.
    QVERIFY(!tab.editor->document()->isUndoAvailable());
    QCOMPARE(tab.editor->textCursor().position(), 0);
    QVERIFY(!tab.editor->textCursor().hasSelection());

    // Typing is undone by itself, and the loaded text stays.
    QTest::keyClicks(tab.editor, QStringLiteral("new "));
    QVERIFY(tab.is_dirty());
    // The editor joins the four key presses into one undo step, so one call takes out all of "new
    // ".
    tab.editor->undo();
    QCOMPARE(tab.text(), unify_line_breaks(decode_utf8_lossy(data)));
    QVERIFY(!tab.editor->document()->isUndoAvailable());
}

void TestDocuments::load_reads_a_growing_file()
{
    // A log that grows while it opens: the reading goes on to the end it finds, and stops there.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("growing.log"));
    const QByteArray data = many_lines(20000);
    QVERIFY(write_bytes(file, data));

    AppState state;
    DocumentTab tab(state);
    // Tiny pieces stretch the load so that progress is reported while there is still something to
    // read; each report is the chance to append another line.
    tab.piece_size = 1;
    QFile writer(file);
    QVERIFY(writer.open(QIODevice::Append));
    const QByteArray line("one more line\n");
    int grown = 0;
    connect(&tab, &DocumentTab::load_progress, &tab, [&] {
        grown += int(writer.write(line) > 0);
        // Without the flush the line would stay in the buffer of `writer`, and the load, which
        // reads the file through its own handle, would not meet it.
        writer.flush();
    });
    QVERIFY(load_and_wait(tab, file).ok);
    QVERIFY2(grown > 0, "the file did not grow while it opened");
    const QByteArray text = tab.text().toUtf8();
    // The tab hands out LF breaks, so the file's CR LF must be turned before the two can be
    // compared.
    const QByteArray first = QByteArray(data).replace("\r\n", "\n");
    QVERIFY(text.startsWith(first));
    // What follows must be whole copies of the line, however many were read. The division drops a
    // remainder: 20 extra bytes with this 14-byte line would give one copy, 14 bytes, and the
    // comparison would fail.
    QCOMPARE(text.mid(first.size()), line.repeated((text.size() - first.size()) / line.size()));
}

void TestDocuments::sizes_read_apart_data()
{
    // A file refused for its size is named with as many digits as it takes to differ from the limit.
    constexpr qint64 limit = MAX_DOCUMENT_BYTES;
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("size_text");
    QTest::addColumn<QString>("limit_text");
    QTest::newRow("64 GiB") << (qint64(64) << 30) << QStringLiteral("64.0 GB") << QStringLiteral("2.0 GB");
    // The limit is 2,146,435,072 bytes, or 1.99902 times 2^30. With one or two decimals both sizes
    // would read 2.0 or 2.00; the third parts them into 2.000 and 1.999. One byte over the limit,
    // in the last row, is too close for that, so both are written out in bytes.
    QTest::newRow("2 GiB") << (qint64(2048) << 20) << QStringLiteral("2.000 GB")
                           << QStringLiteral("1.999 GB");
    QTest::newRow("one byte over") << limit + 1 << QStringLiteral("2,146,435,073 bytes")
                                   << QStringLiteral("2,146,435,072 bytes");
}

void TestDocuments::sizes_read_apart()
{
    QFETCH(qint64, size);
    QFETCH(QString, size_text);
    QFETCH(QString, limit_text);
    // The first argument is the size written out and the second the one it must differ from.
    // Calling it both ways round checks that the two texts get the same precision.
    QCOMPARE(data_size(size, MAX_DOCUMENT_BYTES), size_text);
    QCOMPARE(data_size(MAX_DOCUMENT_BYTES, size), limit_text);
}

void TestDocuments::cancelled_load_changes_nothing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString current = dir.filePath(QStringLiteral("current.txt"));
    const QString big = dir.filePath(QStringLiteral("big.txt"));
    QVERIFY(write_bytes(current, bytes("kept")));
    QVERIFY(write_bytes(big, many_lines(20000)));

    AppState state;
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, current).ok);
    // The cursor is at the start after a load, so this makes "xkept". An edited tab shows more
    // than a clean one would: losing the edit or the dirty mark would be seen.
    QTest::keyClick(tab.editor, Qt::Key_X);
    // Set only after the small file is loaded, so that just the big one is slowed down enough to
    // be cancelled midway.
    tab.piece_size = 1;
    QSignalSpy changed(&tab, &DocumentTab::changed);
    connect(&tab, &DocumentTab::load_progress, &tab, [&tab] {
        QVERIFY(tab.is_loading());
        // The cancel comes from inside the load's own signal, so the tab has to cope with being
        // stopped while it is still reporting.
        tab.cancel_load();
    });
    const IoResult result = load_and_wait(tab, big);
    QVERIFY(!result.ok);
    // A cancelled load is not ok either; this flag is what tells it from one that failed.
    QVERIFY(result.cancelled);
    QVERIFY(!tab.is_loading());
    QCOMPARE(tab.text(), QStringLiteral("xkept"));
    QCOMPARE(tab.path, std::optional<QString>(current));
    QVERIFY(tab.is_dirty());
    QCOMPARE(changed.count(), 0);
}

void TestDocuments::round_trip_data()
{
    // Line breaks are given as LF; the saved file has the platform's separator in their place.
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QByteArray>("saved");

    const auto same = [](const char *name, const QByteArray &data) { QTest::newRow(name) << data << data; };
    same("empty file", QByteArray());
    same("plain lines", bytes("one\ntwo\n\nthree"));
    same("no-break spaces", bytes("x\xC2\xA0y\xE2\x80\xAFz\n\xC2\xA0\n"));
    same("line separator U+2028", bytes("x\xE2\x80\xA8y\n"));
    same("control characters and tab", bytes("\x01\x02\x1B\x7F\x0B\x0C\t|\t\n"));
    same("nul", bytes("a\0b\n\0"));
    same("leading byte-order mark", bytes("\xEF\xBB\xBFtext\n"));
    same("above U+FFFF", bytes("\xF0\x9F\x98\x80\xF0\x9D\x84\x9E\xF4\x8F\xBF\xBF\n"));
    same("object replacement character", bytes("x\xEF\xBF\xBCy"));
    same("mixed scripts", bytes("\xE6\x96\x87\xD7\x90o\xCC\x81\n"));
    // A save takes the text 2^18 characters at a time, and a megabyte is a multiple of that: a pair of
    // surrogates across the cut.
    same("emoji across a megabyte", QByteArray(1024 * 1024 - 1, 'a') + bytes("\xF0\x9F\x98\x80\n\xC2\xA0"));
    QTest::newRow("crlf") << bytes("a\r\nb\r\n") << bytes("a\nb\n");
    QTest::newRow("lone cr") << bytes("a\rb") << bytes("a\nb");
    QTest::newRow("latin-1 byte") << bytes("caf\xE9\n") << bytes("caf\xEF\xBF\xBD\n");
    // The characters the toolkit's document takes for its own marks are characters of the text too.
    same("paragraph separator U+2029", bytes("x\xE2\x80\xA9y\n\xE2\x80\xA9"));
    same("noncharacters U+FDD0, U+FDD1", bytes("x\xEF\xB7\x90y\xEF\xB7\x91z"));
    QTest::newRow("U+2029 after crlf") << bytes("a\r\n\xE2\x80\xA9\r\n") << bytes("a\n\xE2\x80\xA9\n");
}

void TestDocuments::round_trip()
{
    QFETCH(QByteArray, input);
    QFETCH(QByteArray, saved);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString source = dir.filePath(QStringLiteral("in.txt"));
    const QString target = dir.filePath(QStringLiteral("out.txt"));
    QVERIFY(write_bytes(source, input));

    AppState state;
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, source).ok);
    QVERIFY(!tab.is_dirty());
    QVERIFY(tab.save_to(target).ok);
    // The file is read back from the disk and not through a tab, so an error that loading and
    // saving share can't cancel itself out.
    QCOMPARE(read_bytes(target), with_platform_breaks(saved));
}

void TestDocuments::new_tab_and_typing()
{
    AppState state;
    DocumentTab tab(state);
    QVERIFY(!tab.path.has_value());
    QCOMPARE(tab.title(), QStringLiteral("Untitled"));
    QVERIFY(!tab.is_dirty());

    QSignalSpy changed(&tab, &DocumentTab::changed);
    QTest::keyClick(tab.editor, Qt::Key_X);
    QCOMPARE(tab.text(), QStringLiteral("x"));
    QVERIFY(tab.is_dirty());
    QCOMPARE(tab.title(), QStringLiteral("Untitled \u2022"));
    // One key press changes both the text and the marker in the title, yet listeners hear of it
    // once.
    QCOMPARE(changed.count(), 1);
}

void TestDocuments::load_and_save_set_title_and_marker()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The path is kept exactly as given, double slash and all.
    const QString notes = dir.path() + QStringLiteral("//notes.txt");
    QVERIFY(write_bytes(notes, bytes("hello\n")));

    AppState state;
    DocumentTab tab(state);
    QStringList titles; // the title each `changed` would show in the tab
    // The title is read while the signal is being sent, so the tab must have its new path and
    // dirty state in place before it emits `changed`.
    connect(&tab, &DocumentTab::changed, &tab, [&] { titles << tab.title(); });

    QVERIFY(load_and_wait(tab, notes).ok);
    QCOMPARE(tab.path, std::optional<QString>(notes));
    QCOMPARE(tab.text(), QStringLiteral("hello\n"));
    QVERIFY(!tab.is_dirty());
    QVERIFY(!titles.isEmpty());
    QCOMPARE(titles.last(), QStringLiteral("notes.txt"));

    tab.editor->moveCursor(QTextCursor::End);
    QTest::keyClicks(tab.editor, QStringLiteral("more"));
    QCOMPARE(titles.last(), QStringLiteral("notes.txt \u2022"));

    const QString copy = dir.filePath(QStringLiteral("copy of notes.txt"));
    // Emptied so that the comparison below sees the titles of this save alone: one signal, already
    // with the new name and without the marker.
    titles.clear();
    QVERIFY(tab.save_to(copy).ok);
    QCOMPARE(tab.path, std::optional<QString>(copy));
    QVERIFY(!tab.is_dirty());
    QCOMPARE(titles, QStringList { QStringLiteral("copy of notes.txt") });
    QCOMPARE(read_bytes(copy), with_platform_breaks(bytes("hello\nmore")));
    // Saving under another name leaves the first file as it was, with neither the added text nor
    // the platform's separator.
    QCOMPARE(read_bytes(notes), bytes("hello\n"));
}

void TestDocuments::settings_taken_at_construction_data()
{
    QTest::addColumn<bool>("word_wrap");
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("size");
    QTest::addColumn<QPlainTextEdit::LineWrapMode>("wrap_mode");

    QTest::newRow("wrapping") << true << QStringLiteral("Segoe UI") << 12 << QPlainTextEdit::WidgetWidth;
    QTest::newRow("no wrapping") << false << QStringLiteral("DejaVu Sans Mono") << 17
                                 << QPlainTextEdit::NoWrap;
}

void TestDocuments::settings_taken_at_construction()
{
    QFETCH(bool, word_wrap);
    QFETCH(QString, family);
    QFETCH(int, size);
    QFETCH(QPlainTextEdit::LineWrapMode, wrap_mode);

    AppState state;
    // The state is filled before the tab is made, since the constructor is where these values are
    // expected to be taken over.
    state.word_wrap = word_wrap;
    state.font_family = family;
    state.font_size = size;
    DocumentTab tab(state);
    // QFont::family() returns the name that was asked for, not the font found for it, so these
    // fonts need not be installed.
    QCOMPARE(tab.editor->font().family(), family);
    QCOMPARE(tab.editor->font().pointSize(), size);
    QCOMPARE(tab.editor->lineWrapMode(), wrap_mode);
}

void TestDocuments::shift_return_breaks_the_line_data()
{
    QTest::addColumn<Qt::Key>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");

    QTest::newRow("return") << Qt::Key_Return << Qt::KeyboardModifiers();
    QTest::newRow("shift+return") << Qt::Key_Return << Qt::KeyboardModifiers(Qt::ShiftModifier);
    // Qt marks keys of the number block with KeypadModifier, so the keypad's Enter is sent with
    // it, as a real key press would be.
    QTest::newRow("shift+keypad enter") << Qt::Key_Enter << (Qt::ShiftModifier | Qt::KeypadModifier);
}

void TestDocuments::shift_return_breaks_the_line()
{
    QFETCH(Qt::Key, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("soft.txt"));
    QVERIFY(write_bytes(file, bytes("x\xE2\x80\xA8y")));

    AppState state;
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, file).ok);
    tab.editor->moveCursor(QTextCursor::End);
    // Left to itself, QPlainTextEdit enters U+2028 for Shift+Return, which would not start a new
    // paragraph and would be saved as that character.
    QTest::keyClick(tab.editor, key, modifiers);
    QTest::keyClicks(tab.editor, QStringLiteral("z"));
    // The U+2028 that came with the file stays; the typed break is an ordinary one.
    QCOMPARE(tab.text(), text(u"x\u2028y\nz"));
    // U+2028 breaks a line within a block, so only the typed break adds one: "x", U+2028 and "y"
    // are the first block and "z" the second.
    QCOMPARE(tab.editor->blockCount(), 2);
}

void TestDocuments::failed_load_changes_nothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

#ifdef Q_OS_WIN
    QTest::newRow("missing file") << QStringLiteral("gone.txt") << qt_error_string(ERROR_FILE_NOT_FOUND);
#else
    QTest::newRow("missing file") << QStringLiteral("gone.txt") << qt_error_string(ENOENT);
#endif
    QTest::newRow("folder") << QStringLiteral("a folder") << QStringLiteral("folder");
}

void TestDocuments::failed_load_changes_nothing()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a folder")));
    const QString current = dir.filePath(QStringLiteral("current.txt"));
    QVERIFY(write_bytes(current, bytes("kept")));

    AppState state;
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, current).ok);
    QTest::keyClick(tab.editor, Qt::Key_X);
    // Taken after the key press, so it includes the dirty marker; the failed load must not touch
    // either part.
    const QString title = tab.title();
    // The spy starts after the first load and the typing, so its count covers the failed load
    // alone.
    QSignalSpy changed(&tab, &DocumentTab::changed);

    const QString path = dir.filePath(name);
    const IoResult result = load_and_wait(tab, path);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(path)), qPrintable(result.error));
    QVERIFY2(result.error.contains(reason, Qt::CaseInsensitive), qPrintable(result.error));
    QCOMPARE(tab.text(), QStringLiteral("xkept"));
    QCOMPARE(tab.path, std::optional<QString>(current));
    QVERIFY(tab.is_dirty());
    QCOMPARE(tab.title(), title);
    QCOMPARE(changed.count(), 0);
}

void TestDocuments::failed_save_changes_nothing_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

#ifdef Q_OS_WIN
    const QString no_folder = qt_error_string(ERROR_PATH_NOT_FOUND);
    const QString not_a_folder = no_folder;
#else
    const QString no_folder = qt_error_string(ENOENT);
    const QString not_a_folder = qt_error_string(ENOTDIR);
#endif
    QTest::newRow("folder that does not exist") << QStringLiteral("no such folder/new.txt") << no_folder;
    QTest::newRow("folder in place of the file") << QStringLiteral("a folder") << QStringLiteral("folder");
    QTest::newRow("file in place of the folder") << QStringLiteral("current.txt/new.txt") << not_a_folder;
}

void TestDocuments::failed_save_changes_nothing()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("a folder")));
    const QString current = dir.filePath(QStringLiteral("current.txt"));
    QVERIFY(write_bytes(current, bytes("kept")));

    AppState state;
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, current).ok);
    QTest::keyClick(tab.editor, Qt::Key_X);
    QSignalSpy changed(&tab, &DocumentTab::changed);
    // Compared again after the save, so that a temporary file left behind in the folder would
    // show.
    const QStringList before = entries(dir.path());

    const QString path = dir.filePath(name);
    const IoResult result = tab.save_to(path);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(path)), qPrintable(result.error));
    QVERIFY2(result.error.contains(reason, Qt::CaseInsensitive), qPrintable(result.error));
    QCOMPARE(tab.path, std::optional<QString>(current));
    QVERIFY(tab.is_dirty());
    QCOMPARE(changed.count(), 0);
    QCOMPARE(entries(dir.path()), before);
    // A save aimed at a folder must not drop a file inside it; the listing above covers only the
    // outer one.
    QVERIFY(entries(dir.filePath(QStringLiteral("a folder"))).isEmpty());
    QCOMPARE(read_bytes(current), bytes("kept"));
}

void TestDocuments::full_disk_keeps_the_old_file_data()
{
#ifdef Q_OS_WIN
    QSKIP("a small disk to fill is a tmpfs mounted by root: Windows mounts none for a user");
#endif
    QTest::addColumn<int>("free_pages");
    QTest::addColumn<int>("lines");

    QTest::newRow("no room at all") << 0 << 4000;
    // The first write then stores part of the text and returns a short count without an error.
    QTest::newRow("room for part of the text") << 2 << 4000;
    // A long text goes to the disk in pieces: the first fits, a later one does not.
    QTest::newRow("room for the first pieces of a long text") << 80 << 40000;
}

void TestDocuments::full_disk_keeps_the_old_file()
{
    QFETCH(int, free_pages);
    QFETCH(int, lines);

    if (!ignores_file_modes()) {
        QSKIP("mounting a small file system needs root");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString disk = dir.filePath(QStringLiteral("small disk"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("small disk")));
    QByteArray output;
    if (!run(QStringLiteral("mount"),
            { QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"), QStringLiteral("size=1m"),
                QStringLiteral("tmpfs"), disk },
            &output)) {
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs: ") + QString::fromLocal8Bit(output)));
    }
    const auto unmount = qScopeGuard([&] { run(QStringLiteral("umount"), { disk }); });

    const QString document = disk + QStringLiteral("/doc.txt");
    const QByteArray old_bytes = QByteArray("old line\n").repeated(1000);
    QVERIFY(write_bytes(document, old_bytes));

    QFile filler(disk + QStringLiteral("/filler"));
    QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray page(4096, 'f');
    while (filler.write(page) == page.size()) { }
    QVERIFY(filler.resize(qMax<qint64>(0, filler.size() - free_pages * page.size())));
    filler.close();

    AppState state;
    DocumentTab tab(state);
    QVERIFY(load_and_wait(tab, document).ok);
    const QString new_text = QStringLiteral("new line\n").repeated(lines);
    edit_text(tab, new_text);

    const IoResult result = tab.save_to(document);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(document)), qPrintable(result.error));
    QVERIFY2(result.error.contains(QStringLiteral("No space left on device")), qPrintable(result.error));
    QCOMPARE(read_bytes(document), old_bytes);
    QCOMPARE(entries(disk), (QStringList { QStringLiteral("doc.txt"), QStringLiteral("filler") }));
    QVERIFY(tab.is_dirty());
    QCOMPARE(tab.text(), new_text);

    // With room again, the same save goes through.
    QVERIFY(filler.remove());
    QVERIFY(tab.save_to(document).ok);
    QCOMPARE(read_bytes(document), with_platform_breaks(new_text.toUtf8()));
    QCOMPARE(entries(disk), QStringList { QStringLiteral("doc.txt") });
}

void TestDocuments::save_keeps_mode_and_symbolic_link()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString real = dir.filePath(QStringLiteral("real.txt"));
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    QVERIFY(write_bytes(real, bytes("old\n")));
    const QFile::Permissions mode = permissions(0640);
    QVERIFY(QFile::setPermissions(real, mode));
    const QFile::Permissions kept = QFile::permissions(real);
    AppState state;
    DocumentTab tab(state);
#ifdef Q_OS_WIN
    // QFile::link makes a shortcut on Windows, which is no link the system follows.
    static_cast<void>(link);
    QVERIFY(load_and_wait(tab, real).ok);
    edit_text(tab, QStringLiteral("new\n"));
#else
    QVERIFY(QFile::link(QStringLiteral("real.txt"), link));

    QVERIFY(load_and_wait(tab, link).ok);
    edit_text(tab, QStringLiteral("new\n"));
    QVERIFY(tab.save_to(link).ok);

    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(QFileInfo(link).symLinkTarget(), QFileInfo(real).absoluteFilePath());
    QCOMPARE(read_bytes(real), with_platform_breaks(bytes("new\n")));
    QCOMPARE(QFile::permissions(real), mode);
    QCOMPARE(entries(dir.path()), (QStringList { QStringLiteral("link.txt"), QStringLiteral("real.txt") }));
#endif

    // A plain file keeps its mode too (on Windows, its attributes as the toolkit tells them).
    QVERIFY(tab.save_to(real).ok);
    QCOMPARE(read_bytes(real), with_platform_breaks(bytes("new\n")));
    QCOMPARE(QFile::permissions(real), kept);
#ifndef Q_OS_WIN
    QVERIFY(QFileInfo(link).isSymLink());
#endif
}

// Root may write read-only files and folders, so these rows need a normal user; when the tests
// run as root, permission_checks_as_normal_user runs them again as "nobody".
void TestDocuments::permission_rules_data()
{
    if (ignores_file_modes()) {
        QSKIP("root ignores file modes; permission_checks_as_normal_user runs these rows");
    }
    QTest::addColumn<int>("file_mode"); // -1: no file yet
    QTest::addColumn<int>("folder_mode");
    QTest::addColumn<bool>("saved");

    QTest::newRow("read-only file") << 0444 << 0755 << false;
#ifndef Q_OS_WIN
    // A folder's read-only attribute on Windows keeps nothing from being written in it.
    QTest::newRow("read-only file in a read-only folder") << 0444 << 0555 << false;
    QTest::newRow("new file in a read-only folder") << -1 << 0555 << false;
    // No temporary file can be made there, so the file is written in place.
    QTest::newRow("writable file in a read-only folder") << 0644 << 0555 << true;
#endif
}

void TestDocuments::permission_rules()
{
    QFETCH(int, file_mode);
    QFETCH(int, folder_mode);
    QFETCH(bool, saved);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("folder"));
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString file = folder + QStringLiteral("/doc.txt");
    if (file_mode >= 0) {
        QVERIFY(write_bytes(file, bytes("old\n")));
        QVERIFY(QFile::setPermissions(file, permissions(file_mode)));
    }
    QVERIFY(QFile::setPermissions(folder, permissions(folder_mode)));
    const auto restore = qScopeGuard([&] { QFile::setPermissions(folder, permissions(0755)); });

    AppState state;
    DocumentTab tab(state);
    edit_text(tab, QStringLiteral("new\n"));
    const IoResult result = tab.save_to(file);
    QCOMPARE(result.ok, saved);
    if (saved) {
        QCOMPARE(read_bytes(file), with_platform_breaks(bytes("new\n")));
        QCOMPARE(tab.path, std::optional<QString>(file));
        QCOMPARE(QFile::permissions(file), permissions(file_mode));
    } else {
        QVERIFY2(result.error.contains(QDir::toNativeSeparators(file)), qPrintable(result.error));
        QVERIFY2(result.error.contains(access_denied_reason()), qPrintable(result.error));
        QVERIFY(!tab.path.has_value());
        QVERIFY(tab.is_dirty());
        QCOMPARE(QFile::exists(file), file_mode >= 0);
        if (file_mode >= 0) {
            QCOMPARE(read_bytes(file), bytes("old\n"));
        }
    }
    QCOMPARE(
        entries(folder), file_mode >= 0 || saved ? QStringList { QStringLiteral("doc.txt") } : QStringList());
}

void TestDocuments::unreadable_file_is_refused()
{
    if (ignores_file_modes()) {
        QSKIP("root reads any file; permission_checks_as_normal_user runs this check");
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("secret.txt"));
    QVERIFY(write_bytes(file, bytes("secret")));
#ifdef Q_OS_WIN
    // Another program holds it open and shares it with no one.
    const HeldOpen held(file, false);
    QVERIFY(held.held());
    const QString reason = sharing_violation_reason();
#else
    QVERIFY(QFile::setPermissions(file, permissions(0200)));
    const QString reason = access_denied_reason();
#endif

    AppState state;
    DocumentTab tab(state);
    const IoResult result = load_and_wait(tab, file);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    QVERIFY(!tab.path.has_value());
    QVERIFY(tab.text().isEmpty());
}

void TestDocuments::permission_checks_as_normal_user()
{
#ifdef Q_OS_WIN
    QSKIP("Windows has no setuid: the permission checks ran as the user");
#else
    if (!ignores_file_modes()) {
        QSKIP("already a normal user: the permission checks ran directly");
    }
    constexpr uid_t nobody = 65534;
    // A private folder of the normal user, for its temporary files and the toolkit's runtime files.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(run(QStringLiteral("chown"), { QStringLiteral("%1:%1").arg(nobody), home.path() }));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), home.path());
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    environment.insert(QStringLiteral("HOME"), home.path());
    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QStringLiteral("setpriv"),
        { QStringLiteral("--reuid=%1").arg(nobody), QStringLiteral("--regid=%1").arg(nobody),
            QStringLiteral("--clear-groups"), QCoreApplication::applicationFilePath(),
            QStringLiteral("permission_rules"), QStringLiteral("unreadable_file_is_refused") });
    if (!child.waitForStarted()) {
        QSKIP("setpriv is not available to drop root's privileges");
    }
    QVERIFY(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    if (!output.contains(QStringLiteral("Totals:"))) {
        QSKIP(qPrintable(QStringLiteral("the tests cannot run as nobody here: ") + output));
    }
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(output));
    QVERIFY2(!output.contains(QStringLiteral("SKIP")), qPrintable(output));
#endif
}

#ifdef Q_OS_WIN
void TestDocuments::file_held_open_elsewhere()
{
    // Another program reads the file and lets others read it, but not write, rename or delete it: the
    // file opens; a save is refused with the system's reason and leaves the file as it was, and nothing
    // beside it.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("held.txt"));
    QVERIFY(write_bytes(file, bytes("old\n")));
    AppState state;
    DocumentTab tab(state);
    const HeldOpen held(file, true);
    QVERIFY(held.held());
    QVERIFY(load_and_wait(tab, file).ok);
    QCOMPARE(tab.text(), QStringLiteral("old\n"));
    edit_text(tab, QStringLiteral("new\n"));
    const IoResult result = tab.save_to(file);
    QVERIFY(!result.ok);
    QVERIFY2(result.error.contains(QDir::toNativeSeparators(file)), qPrintable(result.error));
    QVERIFY2(result.error.contains(sharing_violation_reason()), qPrintable(result.error));
    QVERIFY(tab.is_dirty());
    QCOMPARE(read_bytes(file), bytes("old\n"));
    QCOMPARE(entries(dir.path()), QStringList { QStringLiteral("held.txt") });
}
#endif

QTEST_MAIN(TestDocuments)
#include "tst_documents.moc"

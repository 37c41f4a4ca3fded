/*
 * Checks the display helpers for counts, coin labels, cover palettes, asset addresses, relative
 * times and avatar letters against fixed tables. Qt Test runs each table, filled by a slot whose
 * name ends in _data, row by row through the slot it is named after. For counts, palettes and
 * asset paths the AppTheme member is called next to the free function, and both must give the same
 * answer. The time zone is pinned before main, since the relative times depend on it, and the
 * asset test sets the process-wide API base before it resolves anything.
 */
#include "config.h"
#include "theme.h"

#include <QTest>
#include <ctime>

// A fixed zone east of UTC without daylight saving, so "local time" and
// "an instant with an offset" differ in every case below.
static const bool zoneSet = [] {
    // This runs before main, so the zone is in place before a test converts a QDateTime.
    qputenv("TZ", "Asia/Shanghai");
    // Makes the C library read TZ again; a zone it had already cached would otherwise stay in
    // force.
    tzset();
    return true;
}();

class TestThemeHelpers : public QObject {
    Q_OBJECT
private slots:
    void formatCount_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << qint64(0) << "0";
        QTest::newRow("negative small") << qint64(-5) << "-5";
        // The ten-thousand unit is for positive counts, so this does not become -25 with the unit.
        QTest::newRow("negative large stays plain") << qint64(-250000) << "-250000";
        QTest::newRow("below ten thousand") << qint64(9999) << "9999";
        QTest::newRow("ten thousand keeps a zero decimal") << qint64(10000) << "1.0万";
        QTest::newRow("one decimal") << qint64(12345) << "1.2万";
        // The form is chosen before rounding: 99999 is below 100000 and so takes one decimal, and
        // 9.9999 rounds to 10.0. From 100000 on the decimal goes.
        QTest::newRow("rounds up to 10.0") << qint64(99999) << "10.0万";
        QTest::newRow("hundred thousand") << qint64(100000) << "10万";
        QTest::newRow("no decimals from ten") << qint64(123456) << "12万";
        QTest::newRow("rounds to nearest") << qint64(128000) << "13万";
        QTest::newRow("million") << qint64(1000000) << "100万";
        QTest::newRow("very large") << qint64(123456789012) << "12345679万";
    }
    void formatCount()
    {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        // The leading :: is needed because the slot of the same name hides the free function
        // inside the class.
        QCOMPARE(::formatCount(n), text);
        QCOMPARE(AppTheme::instance()->formatCount(n), text);
    }

    void starCoinLabel_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << qint64(1500) << "1500 星币";
        QTest::newRow("ten thousands") << qint64(25000) << "2.5万 星币";
        QTest::newRow("zero") << qint64(0) << "0 星币";
    }
    void starCoinLabel()
    {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(::starCoinLabel(n), text);
    }

    void coverGradient_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("index");
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("one unit") << "a" << 1;
        // The expected indexes fit a hash of h * 31 + unit, taken modulo 6: 97 * 31 + 98 = 3105,
        // and 3105 mod 6 = 3.
        QTest::newRow("two units") << "ab" << 3;
        QTest::newRow("digits") << "1001" << 2;
        QTest::newRow("index 4") << "4" << 4;
        QTest::newRow("index 5") << "user-7" << 5;
        // The hash reaches 3369647039 here. Its low 31 bits are 1222163391, which gives 3 modulo
        // 6; without the wrap the index would be 5.
        QTest::newRow("wraps at 31 bits") << "room-1" << 3;
        QTest::newRow("long key") << "a-very-long-room-identifier-0123456789" << 3;
        QTest::newRow("chinese") << "Velmora主播" << 4;
        // Hashed as its two UTF-16 code units, not as one code point.
        QTest::newRow("surrogate pair") << QString::fromUtf8("😀") << 1;
    }
    void coverGradient()
    {
        QFETCH(QString, key);
        QFETCH(int, index);
        QCOMPARE(coverPaletteIndex(key), index);
        const CoverPalette palette = ::coverGradient(key);
        const QVariantList all = AppTheme::instance()->coverPalettes();
        const QVariantList expected = all.at(index).toList();
        // Checked before the loop, which reads three entries by index.
        QCOMPARE(expected.size(), 3);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(palette[size_t(i)], expected.at(i).value<QColor>());
        QCOMPARE(AppTheme::instance()->coverGradient(key), expected);
    }

    void coverPalettesInOrder()
    {
        const QVariantList all = AppTheme::instance()->coverPalettes();
        QCOMPARE(all.size(), 6);
        // A QColor made from a plain number is opaque and equality includes alpha, so the palettes
        // must hold opaque colours.
        QCOMPARE(all.at(0).toList().at(0).value<QColor>(), QColor(0xFF9A8B));
        QCOMPARE(all.at(2).toList().at(1).value<QColor>(), QColor(0x56B4E9));
        QCOMPARE(all.at(5).toList().at(2).value<QColor>(), QColor(0x6FD6E8));
    }

    void resolveAssetUrl_data()
    {
        QTest::addColumn<QVariant>("path"); // invalid = none
        QTest::addColumn<QString>("url");
        QTest::newRow("none") << QVariant() << "";
        QTest::newRow("empty") << QVariant(QString()) << "";
        QTest::newRow("http") << QVariant("http://cdn.example/a.png") << "http://cdn.example/a.png";
        QTest::newRow("https") << QVariant("https://cdn.example/a.png") << "https://cdn.example/a.png";
        QTest::newRow("service path") << QVariant("/uploads/a.png") << "http://10.0.0.5:9000/uploads/a.png";
        // A leading slash marks a path on the service. Without one, or with another scheme, the
        // text comes back unchanged.
        QTest::newRow("no leading slash") << QVariant("uploads/a.png") << "uploads/a.png";
        QTest::newRow("other scheme") << QVariant("data:image/png;base64,AA") << "data:image/png;base64,AA";
    }
    void resolveAssetUrl()
    {
        QFETCH(QVariant, path);
        QFETCH(QString, url);
        const QString saved = AppConfig::apiBase();
        // The base ends in a slash and the service path starts with one, yet the expected address
        // has a single slash there, so the join must drop one.
        AppConfig::setApiBase(QStringLiteral("http://10.0.0.5:9000/"));
        // The free function takes an optional, so a missing path and an empty one are separate
        // inputs; the AppTheme member gets an empty string for both.
        const std::optional<QString> input = path.isValid() ? std::optional<QString>(path.toString()) : std::nullopt;
        QCOMPARE(::resolveAssetUrl(input), url);
        QCOMPARE(AppTheme::instance()->resolveAssetUrl(path.toString()), url);
        AppConfig::setApiBase(saved);
    }

    void timeAgo_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("text");
        // now: 2024-03-20 12:00:00 in Asia/Shanghai (04:00:00 UTC)
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("garbage") << "yesterday"
                                 << "";
        QTest::newRow("impossible date") << "2024-02-30T10:00:00Z"
                                         << "";
        QTest::newRow("date only") << "2024-03-20"
                                   << "";
        QTest::newRow("now") << "2024-03-20T12:00:00+08:00"
                             << "刚刚";
        QTest::newRow("59 seconds") << "2024-03-20T11:59:01+08:00"
                                    << "刚刚";
        QTest::newRow("future") << "2024-03-21T12:00:00+08:00"
                                << "刚刚";
        QTest::newRow("60 seconds") << "2024-03-20T11:59:00+08:00"
                                    << "1分钟前";
        QTest::newRow("90 seconds") << "2024-03-20T11:58:30+08:00"
                                    << "1分钟前";
        // From 03:58:00.5 to 04:00:00 UTC is 119.5 seconds, still one whole minute.
        QTest::newRow("fraction truncates") << "2024-03-20T03:58:00.5Z"
                                            << "1分钟前";
        QTest::newRow("59 minutes") << "2024-03-20T11:00:01+08:00"
                                    << "59分钟前";
        QTest::newRow("one hour, UTC") << "2024-03-20T03:00:00Z"
                                       << "1小时前";
        // 10:30 local is 90 minutes before noon, so one full hour. Read as UTC it would lie in the
        // future.
        QTest::newRow("no zone is local time") << "2024-03-20T10:30:00"
                                               << "1小时前";
        QTest::newRow("space separator") << "2024-03-20 09:00:00"
                                         << "3小时前";
        QTest::newRow("offset without colon") << "2024-03-20T02:00:00+0100"
                                              << "3小时前";
        QTest::newRow("negative offset") << "2024-03-19T19:00:00-05:00"
                                         << "4小时前";
        QTest::newRow("23 hours 59 minutes") << "2024-03-19T12:01:00+08:00"
                                             << "23小时前";
        QTest::newRow("24 hours") << "2024-03-19T12:00:00+08:00"
                                  << "昨天";
        // Days are full spans of 24 hours, not calendar dates: the 18th is two dates back, but 47
        // hours hold one whole day.
        QTest::newRow("47 hours") << "2024-03-18T13:00:00+08:00"
                                  << "昨天";
        QTest::newRow("48 hours") << "2024-03-18T12:00:00+08:00"
                                  << "2天前";
        QTest::newRow("49 hours") << "2024-03-18T11:00:00+08:00"
                                  << "2天前";
        QTest::newRow("6 days 23 hours") << "2024-03-13T13:00:00+08:00"
                                         << "6天前";
        QTest::newRow("7 days") << "2024-03-13T12:00:00+08:00"
                                << "3月13日";
        // 2024-03-06 20:00 UTC is already the 7th in local time.
        QTest::newRow("month and day are local") << "2024-03-06T20:00:00Z"
                                                 << "3月7日";
        QTest::newRow("older year, no year shown") << "2023-11-05T08:00:00+08:00"
                                                   << "11月5日";
    }
    void timeAgo()
    {
        QFETCH(QString, input);
        QFETCH(QString, text);
        // The reference time is passed in, so the results do not depend on the clock.
        const QDateTime now(QDate(2024, 3, 20), QTime(12, 0, 0), Qt::LocalTime);
        QCOMPARE(now.toUTC().time(), QTime(4, 0, 0)); // the zone is in effect
        QCOMPARE(::timeAgo(input, now), text);
    }

    void avatarInitial_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("initial");
        QTest::newRow("empty") << ""
                               << "?";
        QTest::newRow("blank") << " \t "
                               << "?";
        QTest::newRow("trimmed") << "  星河 "
                                 << "星";
        QTest::newRow("latin kept as is") << "alice"
                                          << "a";
        // The emoji takes two UTF-16 units; cutting after the first would leave half a pair.
        QTest::newRow("outside the BMP") << QString::fromUtf8("😀abc") << QString::fromUtf8("😀");
    }
    void avatarInitial()
    {
        QFETCH(QString, name);
        QFETCH(QString, initial);
        QCOMPARE(::avatarInitial(name), initial);
    }
};

QTEST_MAIN(TestThemeHelpers)
#include "test_theme_helpers.moc"

// Amounts typed by the user become cents exactly, digit by digit.
#include "money.h"

#include <QTest>

// Two readers are covered: parseWhole for plain integers, and parseAmount, whose result is rounded
// to a chosen number of places either as text without a size limit or as an integer held within
// one.
class TestMoney : public QObject {
    Q_OBJECT
private slots:
    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("value"); // none when not a whole number
        QTest::newRow("plain") << " 20 " << QVariant(qint64(20));
        QTest::newRow("signs") << "-7" << QVariant(qint64(-7));
        QTest::newRow("plus") << "+7" << QVariant(qint64(7));
        // This is the largest qint64. One more, 9223372036854775808, is in the refused list below,
        // so overflow gives no value instead of wrapping.
        QTest::newRow("largest") << "9223372036854775807" << QVariant(qint64(9223372036854775807));
        for (const char* bad : { "", " ", "+", "-", "20.5", "1e3", "1 000", "0x10", "9223372036854775808", "--1" })
            QTest::newRow(bad) << QString::fromLatin1(bad) << QVariant();
        // Full-width digits are digits to Unicode, but only ASCII ones are accepted.
        QTest::newRow("full-width digits") << QStringLiteral("１２") << QVariant();
    }
    void wholeNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(QVariant, value);
        const std::optional<qint64> parsed = money::parseWhole(typed);
        // An invalid QVariant in the table stands for a refusal, so presence is compared first and
        // the value only when there is one.
        QCOMPARE(parsed.has_value(), value.isValid());
        if (parsed)
            QCOMPARE(*parsed, value.toLongLong());
    }

    // Yuan typed into a field, in cents (2 places) and in star coins (1 place,
    // ten to the yuan), halves away from zero.
    void typedYuan_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("cents"); // "" when the text is no amount
        QTest::addColumn<QString>("coins");
        QTest::newRow("whole") << "10" << "1000" << "100";
        // The coins are rounded from the typed digits, not from the cents: 123.45 gives 123,
        // whereas going through 1235 cents would give 123.5 and then 124.
        QTest::newRow("half a cent goes up") << " 12.345 " << "1235" << "123";
        // Through a double 1.005 × 100 is 100.49999…: exact digits round up.
        QTest::newRow("1.005") << "1.005" << "101" << "10";
        QTest::newRow("below a cent") << "0.004" << "0" << "0";
        QTest::newRow("half a coin") << "2.35" << "235" << "24";
        // -1.25 yuan are -12.5 coins, and the half goes away from zero to -13.
        QTest::newRow("negative away from zero") << "-1.25" << "-125" << "-13";
        // -0.4 coins round to zero, which is written without a minus sign.
        QTest::newRow("negative rounds to zero") << "-0.04" << "-4" << "0";
        QTest::newRow("no leading digit") << ".5" << "50" << "5";
        QTest::newRow("no fraction digits") << "5." << "500" << "50";
        QTest::newRow("exponent") << "1e2" << "10000" << "1000";
        QTest::newRow("negative exponent") << "125E-2" << "125" << "13";
        // 999.5 cents round up through all the nines, so the result has one digit more than the
        // whole part had.
        QTest::newRow("carry through nines") << "9.995" << "1000" << "100";
        QTest::newRow("zeros") << "000.000" << "0" << "0";
        // The expected values are text because these do not fit in a qint64, which ends near
        // 9.2e18.
        QTest::newRow("beyond every integer") << "1e20" << "10000000000000000000000" << "1000000000000000000000";
        // 1e999 is well formed yet refused, so the exponent has a bound, although 1e20 above is
        // still within it.
        for (const char* bad : { "", " ", "-", ".", "abc", "1,5", "inf", "nan", "1e", "1e+", "1.2.3", "1e999", "0x10" })
            QTest::newRow(bad) << QString::fromLatin1(bad) << ""
                               << "";
        QTest::newRow("full-width digits") << QStringLiteral("１２") << ""
                                           << "";
    }
    void typedYuan()
    {
        QFETCH(QString, typed);
        QFETCH(QString, cents);
        QFETCH(QString, coins);
        const std::optional<money::Amount> amount = money::parseAmount(typed);
        // An empty cents column means the text must be refused; the early return then avoids
        // reading an empty optional.
        QCOMPARE(amount.has_value(), !cents.isEmpty());
        if (!amount)
            return;
        QCOMPARE(amount->roundedText(2), cents);
        QCOMPARE(amount->roundedText(1), coins);
    }

    void centsAreHeldWithinTheLimit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("cents");
        // The limit is counted in cents, so it is reached at 1e13 yuan, the second row. Larger
        // amounts are held at the limit with their sign kept, not refused.
        const qint64 limit = 1'000'000'000'000'000;
        QTest::newRow("inside") << "12.34" << qint64(1234);
        QTest::newRow("at the limit") << "1e13" << limit;
        QTest::newRow("beyond") << "1e30" << limit;
        QTest::newRow("beyond, negative") << "-1e30" << -limit;
        // 200 digits exceed the integer types, so the holding has to work on the digits before any
        // conversion.
        QTest::newRow("many digits") << QString(200, QLatin1Char('9')) << limit;
    }
    void centsAreHeldWithinTheLimit()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, cents);
        const std::optional<money::Amount> amount = money::parseAmount(typed);
        QVERIFY(amount);
        QCOMPARE(amount->rounded(2, 1'000'000'000'000'000), cents);
    }
};

// No window or GUI class is needed here, so a core application is enough.
QTEST_GUILESS_MAIN(TestMoney)
#include "test_money.moc"

/*
 * Runs PasswordPolicy against sample passwords and compares the six-part verdict, the combined
 * message and the two list forms meant for a view. Each criteria row goes through validate(), and
 * its checks are folded into a string of six digits, so one row states the whole expected outcome.
 * That makes the order of the checks as binding as their values, and labelsAndOrder pins it. The
 * other tests fix the message wording and the difference between the verdict on an empty password
 * and the chips for an empty field.
 */
#include "password_policy.h"

#include <QTest>

namespace {
// The outcome of the six criteria as a string of 1/0, in order:
// length, lower, upper, digit, special, no white space.
QString pattern(const PasswordValidation& v)
{
    QString s;
    // For "Abcde1!" only the length check fails, so the result is 0 followed by five 1s.
    for (const PasswordCheck& c : v.checks)
        s += c.passed ? u'1' : u'0';
    return s;
}
} // namespace

class TestPasswordPolicy : public QObject {
    Q_OBJECT
private slots:
    void labelsAndOrder()
    {
        const PasswordValidation v = PasswordPolicy::validate(QStringLiteral("Abcdef1!"));
        QStringList labels;
        for (const PasswordCheck& c : v.checks)
            labels << c.label;
        QCOMPARE(labels, (QStringList{"8-32 位", "小写字母", "大写字母", "数字", "特殊字符", "无空格"}));
        QVERIFY(v.ok);
        QCOMPARE(v.message, QString());
    }

    void criteria_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("expected");

        QTest::newRow("empty") << QString() << "000001";
        QTest::newRow("7 long") << QStringLiteral("Abcde1!") << "011111";
        QTest::newRow("8 long") << QStringLiteral("Abcdef1!") << "111111";
        QTest::newRow("32 long") << QStringLiteral("Abcdef1!").repeated(4) << "111111";
        QTest::newRow("33 long") << QStringLiteral("Abcdef1!").repeated(4) + u'x' << "011111";
        // No ASCII punctuation here, so the special criterion can be met only by the Chinese
        // character.
        QTest::newRow("Chinese counts as special") << QStringLiteral("Abcdef12中") << "111111";
        // The tab is the only character besides letters and digits. It must fail the last
        // criterion without meeting the fifth, hence 00 at the end.
        QTest::newRow("tab is white space, not special") << QStringLiteral("Abcdef12\t") << "111100";
        QTest::newRow("space") << QStringLiteral("Abcd ef1!") << "111110";
        // The "!" keeps the special criterion met, so only the last digit drops.
        QTest::newRow("no-break space") << QStringLiteral("Abcdef1!\u00A0") << "111110";
        QTest::newRow("ideographic space") << QStringLiteral("Abcdef1!\u3000") << "111110";
        QTest::newRow("line break") << QStringLiteral("Abcdef1!\n") << "111110";
        // Only ASCII letters and digits count toward their criteria.
        QTest::newRow("full-width letters and digit") << QStringLiteral("ａｂＡＢ１２３４") << "100011";
        // An emoji is two UTF-16 code units: 6 + 2 = 8, 31 + 2 = 33.
        QTest::newRow("emoji reaches 8") << QStringLiteral("Abcd12😀") << "111111";
        // Counted by characters this would be 32 and pass, so the row tells the two ways of
        // counting apart.
        QTest::newRow("emoji passes 32") << QStringLiteral("Abcdef1!").repeated(3) + QStringLiteral("Abcdef1") + QStringLiteral("😀")
                                         << "011111";
        QTest::newRow("only lower") << QStringLiteral("abcdefgh") << "110001";
    }

    void criteria()
    {
        QFETCH(QString, password);
        QFETCH(QString, expected);
        const PasswordValidation v = PasswordPolicy::validate(password);
        QCOMPARE(v.checks.size(), 6);
        QCOMPARE(pattern(v), expected);
        QCOMPARE(v.ok, expected == QLatin1String("111111"));
        // One combined message, whichever criteria failed.
        QCOMPARE(v.message, v.ok ? QString() : PasswordPolicy::failureMessage);
    }

    void messageText()
    {
        QCOMPARE(PasswordPolicy::validate(QStringLiteral("Abcde1!")).message,
                 QStringLiteral("密码不符合复杂度要求：8-32 位，需包含大写字母、小写字母、数字和特殊字符，且不含空格"));
    }

    void chipsForAnEmptyFieldAreAllGrey()
    {
        // The verdict on "" passes "no white space", but an empty field shows nothing met.
        QVERIFY(PasswordPolicy::validate(QString()).checks.last().passed);
        const QVariantList empty = PasswordPolicy::chipsFor(QString());
        QCOMPARE(empty.size(), 6);
        for (const QVariant& chip : empty)
            QVERIFY(!chip.toMap().value("passed").toBool());
        // One character is enough to switch from all grey to the real verdict: a space fails the
        // last chip, a letter passes it.
        QCOMPARE(PasswordPolicy::chipsFor(QStringLiteral(" ")).last().toMap().value("passed").toBool(), false);
        QCOMPARE(PasswordPolicy::chipsFor(QStringLiteral("a")).last().toMap().value("passed").toBool(), true);
    }

    void viewForm()
    {
        // "abc" meets lower case (index 1) but not upper case (index 2), so both values of passed
        // are seen.
        const QVariantList list = PasswordPolicy::validate(QStringLiteral("abc")).checksForView();
        QCOMPARE(list.size(), 6);
        const QVariantMap second = list.at(1).toMap();
        QCOMPARE(second.value("label").toString(), QStringLiteral("小写字母"));
        QCOMPARE(second.value("passed").toBool(), true);
        QCOMPARE(list.at(2).toMap().value("passed").toBool(), false);
    }
};

QTEST_GUILESS_MAIN(TestPasswordPolicy)
#include "test_password_policy.moc"

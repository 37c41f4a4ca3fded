#include "qml_harness.h"
#include "theme.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>

namespace {

// A string literal of the source and the line it starts on.
struct Literal {
    int line;
    QString text;
};

// The source with comments and string literals blanked out (line breaks kept,
// so positions still give the right line). The literals themselves go to
// `literals` when given.
QString codeOnly(const QString& source, QList<Literal>* literals = nullptr)
{
    QString out = source;
    enum { code, line, block, string } state = code;
    QChar quote;
    int lineNo = 1;
    Literal literal { 0, {} };
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QChar c = out[i];
        const QChar next = i + 1 < out.size() ? out[i + 1] : QChar();
        if (c == '\n')
            ++lineNo;
        switch (state) {
        case code:
            if (c == '/' && next == '/')
                state = line;
            else if (c == '/' && next == '*')
                state = block;
            else if (c == '"' || c == '\'' || c == '`') {
                state = string;
                quote = c;
                literal = { lineNo, {} };
                continue;
            } else
                continue;
            out[i] = ' ';
            break;
        case line:
            if (c == '\n')
                state = code;
            else
                out[i] = ' ';
            break;
        case block:
            if (c == '*' && next == '/') {
                out[i + 1] = ' ';
                ++i;
                state = code;
            }
            if (c != '\n')
                out[i] = ' ';
            break;
        case string:
            if (c == '\\' && next != '\n') {
                literal.text += next;
                out[i] = ' ';
                out[++i] = ' ';
            } else if (c == quote) {
                state = code;
                if (literals)
                    literals->append(literal);
            } else {
                literal.text += c;
                if (c != '\n')
                    out[i] = ' ';
            }
            break;
        }
    }
    return out;
}

// The text of the object whose "{" is at `open`, with nested objects left out.
QString ownBindings(const QString& code, qsizetype open)
{
    QString own;
    int depth = 0;
    for (qsizetype i = open; i < code.size(); ++i) {
        if (code[i] == '{')
            ++depth;
        else if (code[i] == '}' && --depth == 0)
            break;
        else if (depth == 1)
            own += code[i];
    }
    return own;
}

// What breaks the text rules in one QML file, as "line: reason" entries:
// a bare Text or Label (they render markup) unless it states its format, and an
// AppText with a role that also sets its own size (the role would win).
QStringList textRuleBreaks(const QString& source)
{
    static const QRegularExpression element(QStringLiteral("(?<![\\w.])(AppText|Text|Label)\\s*\\{"));
    static const QRegularExpression format(QStringLiteral("(^|[\\s;])textFormat\\s*:"));
    static const QRegularExpression role(QStringLiteral("(^|[\\s;])role\\s*:"));
    static const QRegularExpression size(QStringLiteral("font\\.(pixelSize|pointSize)\\s*:"));
    const QString code = codeOnly(source);
    QStringList breaks;
    for (auto it = element.globalMatch(code); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        const QString own = ownBindings(code, m.capturedEnd() - 1);
        const int line = int(code.left(m.capturedStart()).count('\n')) + 1;
        if (m.captured(1) != QLatin1String("AppText") && !own.contains(format))
            breaks << QStringLiteral("%1: bare %2").arg(line).arg(m.captured(1));
        if (m.captured(1) == QLatin1String("AppText") && own.contains(role) && own.contains(size))
            breaks << QStringLiteral("%1: role and own size").arg(line);
    }
    return breaks;
}

// The colours a QML file spells out in hex ("#FFB020", '#80000000'), as
// "line: colour" entries: they belong in the theme. A colour name ("white")
// and a hex value inside a longer text are not matched.
QStringList hexColours(const QString& source)
{
    static const QRegularExpression hex(QStringLiteral("^#[0-9a-fA-F]{3,12}$"));
    QList<Literal> literals;
    codeOnly(source, &literals);
    QStringList found;
    for (const Literal& l : literals)
        if (hex.match(l.text).hasMatch())
            found << QStringLiteral("%1: %2").arg(l.line).arg(l.text);
    return found;
}

// Every QML file under src/app, by its path there, with its text.
QList<std::pair<QString, QString>> appQmlSources()
{
    const QDir root(QStringLiteral(CORVANE_APP_SOURCE_DIR));
    QList<std::pair<QString, QString>> sources;
    QDirIterator it(root.path(), { QStringLiteral("*.qml") }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            qFatal("cannot read %s", qPrintable(path));
        sources.append({ root.relativeFilePath(path), QString::fromUtf8(file.readAll()) });
    }
    return sources;
}

} // namespace

class TestAppText : public QObject {
    Q_OBJECT

private slots:
    void scannerCatches_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("breaks");
        QTest::newRow("bare Text") << "Item {\n  Text { text: t }\n}" << QStringList { "2: bare Text" };
        QTest::newRow("no space") << "Item {\nText{ text: t }\n}" << QStringList { "2: bare Text" };
        QTest::newRow("Label, nested") << "Item {\n Row {\n  Label {\n   text: t\n  }\n }\n}"
                                       << QStringList { "3: bare Label" };
        QTest::newRow("as a property value")
            << "Button {\n contentItem: Text { text: t }\n}" << QStringList { "2: bare Text" };
        // The format of a child does not count for its parent.
        QTest::newRow("format only in a child")
            << "Text {\n Text { textFormat: Text.PlainText }\n}" << QStringList { "1: bare Text" };
        QTest::newRow("states its format") << "Text { textFormat: Text.StyledText; text: escaped }" << QStringList {};
        QTest::newRow("AppText, other names")
            << "AppText { text: t }\nTextField { }\nTextInput { }\nT.Label { }\nx: Text.AlignLeft" << QStringList {};
        QTest::newRow("in comments and strings")
            << "// Text { }\n/* Label {\n } */\nAppText { text: \"Text { }\" }" << QStringList {};
        QTest::newRow("role and own size")
            << "AppText { role: AppText.BodySmall\n font.pixelSize: 9 }\nAppText { font.pixelSize: 9 }"
            << QStringList { "1: role and own size" };
        QTest::newRow("role of a child") << "AppText {\n font.pixelSize: 9\n Item { role: 1 }\n}" << QStringList {};
    }
    void scannerCatches()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, breaks);
        QCOMPARE(textRuleBreaks(source), breaks);
    }

    // Every view of the client shows text through AppText.
    void viewsUsePlainText()
    {
        QStringList breaks;
        int files = 0;
        for (const auto& [path, source] : appQmlSources()) {
            if (QFileInfo(path).fileName() == QLatin1String("AppText.qml"))
                continue;
            ++files;
            for (const QString& b : textRuleBreaks(source))
                breaks << path + ':' + b;
        }
        QVERIFY(files > 0);
        QVERIFY2(breaks.isEmpty(), qPrintable(breaks.join('\n')));
    }

    void colourScannerCatches_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("six digits") << "Item {\n color: \"#FFB020\"\n}" << QStringList { "2: #FFB020" };
        QTest::newRow("short, lower case, single quotes") << "color: '#fff'" << QStringList { "1: #fff" };
        QTest::newRow("with alpha, in a call") << "color: AppTheme.withAlpha(\"#80000000\", 0.5)"
                                               << QStringList { "1: #80000000" };
        QTest::newRow("each of a list, on its line")
            << "Item {\n gradientColors: on\n  ? [\"#FF5A6E\", AppTheme.alert]\n  : ['#FFC247', \"#FFB020\"]\n}"
            << QStringList { "3: #FF5A6E", "4: #FFC247", "4: #FFB020" };
        // Neither an escaped quote nor a text over two lines throws the count off.
        QTest::newRow("after an escaped quote and a text over two lines")
            << "text: \"say \\\"#FFF\\\"\"\nlabel: `a\nb`\ncolor: \"#123456\"" << QStringList { "4: #123456" };
        QTest::newRow("comments") << "// color: \"#FFB020\"\n/* \"#FFF\"\n */ x: 1" << QStringList {};
        QTest::newRow("names, theme and text")
            << "color: \"white\"; border.color: AppTheme.hairline\ntext: \"#1 热门\"; tag: \"#abc 话题\"; n: \"#12\""
            << QStringList {};
    }
    void colourScannerCatches()
    {
        QFETCH(QString, source);
        QFETCH(QStringList, found);
        QCOMPARE(hexColours(source), found);
    }

    // The views take their colours from AppTheme, so a colour changes in one place.
    void viewsUseThemeColours()
    {
        QStringList found;
        const auto sources = appQmlSources();
        QVERIFY(!sources.isEmpty());
        for (const auto& [path, source] : sources)
            for (const QString& colour : hexColours(source))
                found << path + ':' + colour;
        QVERIFY2(found.isEmpty(), qPrintable(found.join('\n')));
    }

    void roles_data()
    {
        const AppTheme* t = AppTheme::instance();
        QTest::addColumn<QString>("setup");
        QTest::addColumn<int>("pixelSize");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QColor>("color");
        QTest::newRow("headline large") << "role: AppText.HeadlineLarge" << 26 << 800 << t->textPrimary;
        QTest::newRow("headline medium") << "role: AppText.HeadlineMedium" << 22 << 700 << t->textPrimary;
        QTest::newRow("title large") << "role: AppText.TitleLarge" << 18 << 700 << t->textPrimary;
        QTest::newRow("title medium") << "role: AppText.TitleMedium" << 15 << 600 << t->textPrimary;
        QTest::newRow("body large") << "role: AppText.BodyLarge" << 15 << 400 << t->textPrimary;
        QTest::newRow("body medium") << "role: AppText.BodyMedium" << 13 << 400 << t->textPrimary;
        QTest::newRow("body small is secondary") << "role: AppText.BodySmall" << 12 << 400 << t->textSecondary;
        QTest::newRow("caption is secondary") << "role: AppText.Caption" << 11 << 400 << t->textSecondary;
        // A body role leaves weight and colour to the element.
        QTest::newRow("bold body, own colour")
            << "role: AppText.BodyMedium; font.weight: Font.Bold; color: \"white\"" << 13 << 700 << QColor(Qt::white);
        QTest::newRow("bold body via font.bold")
            << "role: AppText.BodySmall; font.bold: true" << 12 << 700 << t->textSecondary;
        // No role: the element's own size and weight stand.
        QTest::newRow("own size") << "font.pixelSize: 9; font.weight: Font.ExtraBold" << 9 << 800 << t->textPrimary;
    }
    void roles()
    {
        QFETCH(QString, setup);
        QFETCH(int, pixelSize);
        QFETCH(int, weight);
        QFETCH(QColor, color);
        QmlWarningGuard guard;
        QmlHarness harness;
        QQuickItem* text = harness.createFromSource(QStringLiteral("AppText { text: \"直播\"; %1 }").arg(setup));
        QVERIFY2(text, qPrintable(harness.lastError()));
        const QFont font = text->property("font").value<QFont>();
        QCOMPARE(font.pixelSize(), pixelSize);
        QCOMPARE(int(font.weight()), weight);
        QCOMPARE(text->property("color").value<QColor>(), color);
        QCOMPARE(text->property("textFormat").toInt(), 0); // Text.PlainText
        QVERIFY2(guard.isClean(), qPrintable(guard.report()));
    }

    // A fractional size of its own (set in points) is not pulled back to a role.
    void ownFractionalSize()
    {
        QmlHarness harness;
        QQuickItem* text = harness.createFromSource(
            QStringLiteral("AppText { text: \"标题\"; font.pointSize: AppTheme.pointSize(13.5) }"));
        QVERIFY2(text, qPrintable(harness.lastError()));
        QCOMPARE(text->property("font").value<QFont>().pointSizeF(), AppTheme::instance()->pointSize(13.5));
    }
};

QTEST_MAIN(TestAppText)
#include "test_app_text.moc"

// The application's error box: its title rule, its text rule, and how a failing handler ends.

#include "Application.h"
#include "Errors.h"
#include "FakeDialogs.h"

#include <QCoreApplication>
#include <QTest>

#include <new>
#include <stdexcept>
#include <vector>

// Table-driven checks of the title and text rules of the error box and of ShownText. RunHandler is
// run with FakeDialogs, whose `errors` list holds each box in place of showing it.
class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void titleRule_data();
    void titleRule();
    void errorTextRule_data();
    void errorTextRule();
    void longTextsAreShownCutInTheMiddle_data();
    void longTextsAreShownCutInTheMiddle();
    void failingHandlerEndsAtTheFailingStep();
    void allocationFailureIsOutOfMemory();
    void handlerThatSucceedsShowsNoBox();
};

// Rows for the title rule: the file name up to its first dot, with its first character kept as it
// is and the rest lower-cased. Dots in folder names do not count, and a name that starts with a
// dot gives an empty title.
void ApplicationTest::titleRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain name") << "/usr/local/bin/parcept" << "parcept";
    QTest::newRow("first character keeps its case") << "/opt/Parcept" << "Parcept";
    QTest::newRow("the rest is lowered") << "C:/Demo/PROJECT1.EXE" << "Project1";
    QTest::newRow("cut before the first dot") << "/a.b/My.Demo.App" << "My";
    // Lower-casing has to handle non-ASCII letters too.
    QTest::newRow("Cyrillic") << "/x/ДЕМО.exe" << "Демо";
    QTest::newRow("name starting with a dot") << "/x/.hidden" << "";
}

void ApplicationTest::titleRule() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
}

// Rows for the text rule: a full stop is added only when the last character sorts after '.'. So
// '/', digits and letters get one, while '.', '-', '!' and ')' do not. An empty message stays
// empty.
void ApplicationTest::errorTextRule_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    QTest::newRow("file name") << "Cannot open file file_list.lst" << "Cannot open file file_list.lst.";
    QTest::newRow("full stop already") << "Done." << "Done.";
    QTest::newRow("'/' sorts after '.'") << "Cannot open file /tmp/" << "Cannot open file /tmp/.";
    QTest::newRow("'-' sorts before '.'") << "range 1-" << "range 1-";
    QTest::newRow("'!' sorts before '.'") << "Фотография не найдена!" << "Фотография не найдена!";
    QTest::newRow("closing parenthesis") << "List index out of bounds (-1)" << "List index out of bounds (-1)";
    QTest::newRow("digit") << "List index out of bounds 7" << "List index out of bounds 7.";
    QTest::newRow("Cyrillic") << "Построение сети прервано" << "Построение сети прервано.";
    QTest::newRow("empty") << "" << "";
}

void ApplicationTest::errorTextRule() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(ErrorBoxText(message.toStdString()), text);
}

void ApplicationTest::longTextsAreShownCutInTheMiddle_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The rows expect a cut text of 511 leading characters, the ellipsis and 512 trailing
    // characters, all within kShownCharacters.
    const qsizetype most = kShownCharacters;
    const QString ellipsis(QChar(0x2026));
    // A text of `size` characters, each telling its place, so that what is kept shows.
    const auto numbered = [](qsizetype size) {
        QString text;
        // Letters cycle from a to z, so a cut off by even one character would show in the kept
        // ends.
        for (qsizetype i = 0; i < size; ++i) text += QChar(static_cast<char16_t>(u'a' + i % 26));
        return text;
    };
    const QString over = numbered(most + 1);
    // 2^20 characters: the shown text is just as long however large the input.
    const QString huge = numbered(1 << 20);
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("at the limit") << numbered(most) << numbered(most);
    QTest::newRow("one over") << over << over.left(511) + ellipsis + over.right(512);
    QTest::newRow("a megabyte") << huge << huge.left(511) + ellipsis + huge.right(512);
    // A pair of UTF-16 units (U+1F600) across either cut is left out whole.
    const QString pair = QString::fromUcs4(U"\U0001F600");
    // The pair sits at units 510 and 511, so a 511-unit head would split it. The head drops to 510
    // units and the tail still keeps 512.
    const QString headCut = numbered(510) + pair + numbered(600);
    QTest::newRow("pair across the start's end")
        << headCut << headCut.left(510) + ellipsis + headCut.right(512);
    // Here the pair sits just before the final 511 units, so a 512-unit tail would begin on its
    // second half. The tail keeps 511 units and the head 511.
    const QString tailCut = numbered(600) + pair + numbered(511);
    QTest::newRow("pair across the end's start")
        << tailCut << tailCut.left(511) + ellipsis + tailCut.right(511);
}

void ApplicationTest::longTextsAreShownCutInTheMiddle() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(ShownText(text), shown);
    // The size cap is checked apart from equality, so a wrong expected row cannot hide an
    // over-long result.
    QVERIFY(ShownText(text).size() <= kShownCharacters);
}

// RunHandler must stop the handler at the throw: step 2 never runs. Exactly one box follows,
// titled from the running program's path, with the error's text plus a full stop.
void ApplicationTest::failingHandlerEndsAtTheFailingStep() {
    FakeDialogs dialogs;
    std::vector<int> steps;
    RunHandler(dialogs, [&] {
        steps.push_back(1);
        throw FileOpenError("a.lst");
        steps.push_back(2);
    });
    QCOMPARE(steps, std::vector<int>{1});
    QCOMPARE(dialogs.errors.size(), size_t{1});
    QCOMPARE(dialogs.errors[0].title, ApplicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(dialogs.errors[0].text, QStringLiteral("Cannot open file a.lst."));
}

// An allocation failure from the handler shows as the out-of-memory text, not as an unknown error.
void ApplicationTest::allocationFailureIsOutOfMemory() {
    FakeDialogs dialogs;
    RunHandler(dialogs, [] { throw std::bad_alloc(); });
    QCOMPARE(dialogs.errors.size(), size_t{1});
    QCOMPARE(dialogs.errors[0].text, QStringLiteral("Out of memory."));
}

// A handler that returns normally runs once and leaves no box.
void ApplicationTest::handlerThatSucceedsShowsNoBox() {
    FakeDialogs dialogs;
    bool ran = false;
    RunHandler(dialogs, [&] { ran = true; });
    QVERIFY(ran);
    QVERIFY(dialogs.errors.empty());
}

QTEST_GUILESS_MAIN(ApplicationTest)
#include "ApplicationTest.moc"

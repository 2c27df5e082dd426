// The application's error box: its title rule, its text rule, and how a failing handler ends.

#include "Application.h"
#include "Errors.h"
#include "FakeDialogs.h"

#include <QCoreApplication>
#include <QTest>

#include <new>
#include <stdexcept>
#include <vector>

class ApplicationTest : public QObject {
    Q_OBJECT
private slots:
    void titleRule_data();
    void titleRule();
    void errorTextRule_data();
    void errorTextRule();
    void failingHandlerEndsAtTheFailingStep();
    void allocationFailureIsOutOfMemory();
    void handlerThatSucceedsShowsNoBox();
};

void ApplicationTest::titleRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain name") << "/usr/local/bin/parcept" << "parcept";
    QTest::newRow("first character keeps its case") << "/opt/Parcept" << "Parcept";
    QTest::newRow("the rest is lowered") << "C:/Demo/PROJECT1.EXE" << "Project1";
    QTest::newRow("cut before the first dot") << "/a.b/My.Demo.App" << "My";
    QTest::newRow("Cyrillic") << "/x/ДЕМО.exe" << "Демо";
    QTest::newRow("name starting with a dot") << "/x/.hidden" << "";
}

void ApplicationTest::titleRule() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(ApplicationTitle(path), title);
}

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

void ApplicationTest::allocationFailureIsOutOfMemory() {
    FakeDialogs dialogs;
    RunHandler(dialogs, [] { throw std::bad_alloc(); });
    QCOMPARE(dialogs.errors.size(), size_t{1});
    QCOMPARE(dialogs.errors[0].text, QStringLiteral("Out of memory."));
}

void ApplicationTest::handlerThatSucceedsShowsNoBox() {
    FakeDialogs dialogs;
    bool ran = false;
    RunHandler(dialogs, [&] { ran = true; });
    QVERIFY(ran);
    QVERIFY(dialogs.errors.empty());
}

QTEST_GUILESS_MAIN(ApplicationTest)
#include "ApplicationTest.moc"

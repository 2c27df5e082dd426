// The noise field: what may be typed, what the value reads, the arrows and keys, and the
// clamping when the field loses the focus.

#include "SpinEdit.h"

#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QVBoxLayout>

// Each slot gets a fresh window from init and has it destroyed in cleanup, so text typed or focus
// moved in one test never carries into the next.
class SpinEditTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void typedCharactersAreLimited();
    void valueOfText_data();
    void valueOfText();
    void leavingTheFieldClamps_data();
    void leavingTheFieldClamps();
    void keysStepAndClamp_data();
    void keysStepAndClamp();
    void arrowsStep();

private:
    // Clears the field and types `text` into it, as the user does.
    void Type(const QString& text);

    QWidget* window_ = nullptr;
    TSpinEdit* spin_ = nullptr;
    QPushButton* button_ = nullptr;
};

// The range 0 to 100 with an increment of 5 is what every expected value below relies on. Waiting
// for an active window and the field's focus matters because the clamping tests need the field to
// lose the focus to the button, which only happens if it had it.
void SpinEditTest::init() {
    window_ = new QWidget;
    spin_ = new TSpinEdit(window_);
    spin_->setMinValue(0);
    spin_->setMaxValue(100);
    spin_->setIncrement(5);
    spin_->setValue(0);
    // The button is only there to take the focus away from the field in leavingTheFieldClamps.
    button_ = new QPushButton(QStringLiteral("Зашумить"), window_);
    auto* layout = new QVBoxLayout(window_);
    layout->addWidget(spin_);
    layout->addWidget(button_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowActive(window_));
    spin_->setFocus();
    QTRY_VERIFY(spin_->hasFocus());
}

// Deleting the window also deletes the field and the button, its children; the next init sets all
// three pointers again.
void SpinEditTest::cleanup() {
    delete window_;
}

// The clearing goes through the inner QLineEdit found by findChild. keyClicks then sends each
// character as a key press, so the field's filtering of typed characters applies.
void SpinEditTest::Type(const QString& text) {
    spin_->findChild<QLineEdit*>()->clear();
    QTest::keyClicks(spin_, text);
}

// Letters, spaces and the trailing 'e' are dropped, while digits, signs and the locale's decimal
// separator stay. Taking the separator from QLocale keeps the test valid where it is a comma.
void SpinEditTest::typedCharactersAreLimited() {
    const QString separator = QLocale().decimalPoint();
    Type(QStringLiteral("a1b+2 -x") + separator + QStringLiteral("5e"));
    QCOMPARE(spin_->text(), QStringLiteral("1+2-") + separator + QStringLiteral("5"));
}

// Value reads the text without clamping. Text that is not a sign followed by digits reads 0, and
// so does a number beyond 32 bits: "99999999999" is above 2147483647.
void SpinEditTest::valueOfText_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("value");
    QTest::newRow("digits") << "35" << 35;
    QTest::newRow("above the range, not clamped yet") << "150" << 150;
    QTest::newRow("plus sign") << "+7" << 7;
    QTest::newRow("negative") << "-5" << -5;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("sign alone") << "-" << 0;
    QTest::newRow("two signs") << "+-3" << 0;
    QTest::newRow("decimal") << QStringLiteral("5") + QLocale().decimalPoint() + QStringLiteral("5") << 0;
    QTest::newRow("beyond 32 bits") << "99999999999" << 0;
}

void SpinEditTest::valueOfText() {
    QFETCH(QString, typed);
    QFETCH(int, value);
    Type(typed);
    QCOMPARE(spin_->Value(), value);
}

// After the focus leaves, a whole number outside 0..100 becomes the nearer bound. Text inside the
// range keeps its form, so the '+' of "+40" stays, and text with no whole number stays as typed
// and reads 0.
void SpinEditTest::leavingTheFieldClamps_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("value");
    QTest::newRow("above the maximum") << "150" << "100" << 100;
    QTest::newRow("below the minimum") << "-5" << "0" << 0;
    QTest::newRow("inside the range stays as typed") << "+40" << "+40" << 40;
    QTest::newRow("no whole number stays, reads 0") << "1-2" << "1-2" << 0;
}

void SpinEditTest::leavingTheFieldClamps() {
    QFETCH(QString, typed);
    QFETCH(QString, shown);
    QFETCH(int, value);
    Type(typed);
    // Clicking a button takes the focus from the field.
    QTest::mouseClick(button_, Qt::LeftButton);
    // Waiting for the button's focus lets the field's focus-out handling run before the text is
    // compared.
    QTRY_VERIFY(button_->hasFocus());
    QCOMPARE(spin_->text(), shown);
    QCOMPARE(spin_->Value(), value);
}

// A key adds or subtracts 5 and clamps the result: 3 up gives 8, 98 up gives 103, shown as 100,
// and 150 up gives 155, shown as 100. Text with no number counts as 0, so "1-2" up gives 5.
void SpinEditTest::keysStepAndClamp_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("shown");
    QTest::newRow("up from 0") << "0" << int(Qt::Key_Up) << "5";
    QTest::newRow("up from 3") << "3" << int(Qt::Key_Up) << "8";
    QTest::newRow("up at 98 clamps") << "98" << int(Qt::Key_Up) << "100";
    QTest::newRow("up from 150 clamps") << "150" << int(Qt::Key_Up) << "100";
    QTest::newRow("down from 50") << "50" << int(Qt::Key_Down) << "45";
    QTest::newRow("down at 0 clamps") << "0" << int(Qt::Key_Down) << "0";
    QTest::newRow("up from no number starts at 0") << "1-2" << int(Qt::Key_Up) << "5";
}

void SpinEditTest::keysStepAndClamp() {
    QFETCH(QString, typed);
    QFETCH(int, key);
    QFETCH(QString, shown);
    Type(typed);
    QTest::keyClick(spin_, Qt::Key(key));
    QCOMPARE(spin_->text(), shown);
}

// The arrows' positions come from the current style's sub-control rectangles rather than fixed
// coordinates, so the clicks land on the arrows in whatever style the platform uses.
void SpinEditTest::arrowsStep() {
    QStyleOptionSpinBox option;
    option.initFrom(spin_);
    option.subControls = QStyle::SC_SpinBoxUp | QStyle::SC_SpinBoxDown;
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    const QRect up = spin_->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                     QStyle::SC_SpinBoxUp, spin_);
    const QRect down = spin_->style()->subControlRect(QStyle::CC_SpinBox, &option,
                                                       QStyle::SC_SpinBoxDown, spin_);
    Type(QStringLiteral("90"));
    // From 90, one click gives 95. Two more reach 100 and then stay there, since 105 clamps, and
    // Down returns to 95.
    QTest::mouseClick(spin_, Qt::LeftButton, {}, up.center());
    QCOMPARE(spin_->text(), QStringLiteral("95"));
    QTest::mouseClick(spin_, Qt::LeftButton, {}, up.center());
    QTest::mouseClick(spin_, Qt::LeftButton, {}, up.center());
    QCOMPARE(spin_->text(), QStringLiteral("100"));
    QTest::mouseClick(spin_, Qt::LeftButton, {}, down.center());
    QCOMPARE(spin_->text(), QStringLiteral("95"));
}

QTEST_MAIN(SpinEditTest)
#include "SpinEditTest.moc"

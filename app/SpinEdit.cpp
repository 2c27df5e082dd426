#include "SpinEdit.h"

#include <QFocusEvent>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>
#include <limits>

TSpinEdit::TSpinEdit(QWidget* parent) : QAbstractSpinBox(parent) {
    lineEdit()->setText(QStringLiteral("0"));
}

int32_t TSpinEdit::Value() const {
    bool ok = false;
    const int value = text().toInt(&ok, 10);
    return ok ? value : min_;
}

void TSpinEdit::setValue(int value) {
    lineEdit()->setText(QString::number(Clamp(value)));
}

int64_t TSpinEdit::Clamp(int64_t value) const {
    if (min_ != max_) value = std::clamp<int64_t>(value, min_, max_);
    return std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max());
}

void TSpinEdit::stepBy(int steps) {
    const int64_t target = int64_t{Value()} + int64_t{steps} * increment_;
    setValue(static_cast<int>(Clamp(target)));
    selectAll();
}

QValidator::State TSpinEdit::validate(QString& input, int& /*pos*/) const {
    const QString separator = locale().decimalPoint();
    for (const QChar c : input) {
        if ((c < u'0' || c > u'9') && c != u'+' && c != u'-' && !separator.contains(c))
            return QValidator::Invalid;
    }
    return QValidator::Acceptable;
}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
    // Both arrows always work; the result is clamped.
    return StepUpEnabled | StepDownEnabled;
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
    // A whole number typed outside the range is brought to the nearer bound; any other text
    // stays as typed (it reads as the minimum).
    const int32_t value = Value();
    if (Clamp(value) != value) setValue(value);
    QAbstractSpinBox::focusOutEvent(event);
}

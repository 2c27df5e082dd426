#pragma once

#include <QAbstractSpinBox>

#include <cstdint>

// An integer field with up and down arrows. Unlike QSpinBox it keeps whatever the user typed
// (digits, signs and the decimal separator) until the field loses the focus: only then is a
// whole number outside the range brought to the nearer bound. Reading a text that is no whole
// number gives the minimum.
class TSpinEdit : public QAbstractSpinBox {
    Q_OBJECT
    Q_PROPERTY(int minValue READ MinValue WRITE setMinValue)
    Q_PROPERTY(int maxValue READ MaxValue WRITE setMaxValue)
    Q_PROPERTY(int increment READ Increment WRITE setIncrement)
    Q_PROPERTY(int value READ Value WRITE setValue)
public:
    explicit TSpinEdit(QWidget* parent = nullptr);

    // The text as a whole number, or the minimum when it is none. Not clamped.
    int32_t Value() const;
    // Shows `value` brought into the range.
    void setValue(int value);

    int MinValue() const { return min_; }
    int MaxValue() const { return max_; }
    int Increment() const { return increment_; }
    void setMinValue(int value) { min_ = value; }
    void setMaxValue(int value) { max_ = value; }
    void setIncrement(int value) { increment_ = value; }

    // The value `steps` increments away, brought into the range (arrows, Up/Down keys, wheel).
    void stepBy(int steps) override;
    // Accepts only texts made of digits, "+", "-" and the locale's decimal separator.
    QValidator::State validate(QString& input, int& pos) const override;

protected:
    StepEnabled stepEnabled() const override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // `value` brought into min .. max; no bound applies while min equals max.
    int64_t Clamp(int64_t value) const;

    int min_ = 0;
    int max_ = 100;
    int increment_ = 1;
};

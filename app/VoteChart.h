#pragma once

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <vector>

// The bar chart of one code position's vote: some of its bins, each a digit and the sum of the
// scores voted into it, coloured by what the digit is to the search. Drawn by hand so that every
// text has its room: the widget asks for no less than its texts need, and a sum wider than its
// bar stands upright above it.
class TVoteChart : public QWidget {
    Q_OBJECT
public:
    // What a digit is to the search.
    enum class Role { Other, Answer, Chosen, AnswerAndChosen };

    struct Bar {
        int32_t digit = 0;
        // The bin's sum, as tall as the bar is drawn.
        double value = 0;
        // The sum as written above the bar.
        QString valueText;
        Role role = Role::Other;
        // No picture voted for the digit.
        bool empty = false;
        // Shown when the pointer rests on the bar.
        QString tip;
    };

    // A text as drawn: what it says and the rectangle it takes in the widget.
    struct Text {
        QString text;
        QRectF rect;
    };

    explicit TVoteChart(QWidget* parent = nullptr);

    // Shows `bars` in order, with a gap marked «…» before the bar `gapBefore` (bins left out
    // between them); -1 for no gap.
    void SetBars(std::vector<Bar> bars, int gapBefore);
    const std::vector<Bar>& Bars() const { return bars_; }
    int GapBefore() const { return gapBefore_; }

    // Every text of the chart at the widget's present size, where it is drawn.
    std::vector<Text> Texts() const;

    // The colour a bar of `role` is filled with (both halves' colours for AnswerAndChosen are
    // those of Answer and Chosen).
    static QColor ColourOf(Role role);

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct Layout;
    Layout Arrange(QSize size) const;

    std::vector<Bar> bars_;
    int gapBefore_ = -1;
};

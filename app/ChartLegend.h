#pragma once

#include <QPen>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

// The legend of a chart, drawn below it as a widget of its own: per entry a stretch of its line
// (with its point, when the line shows points), then its text, in full. The entries flow in rows
// centred on the widget, as many rows as its width needs, so that no text is ever shortened;
// the layout gives it the height its width asks for.
class TChartLegend : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        // Qt::NoPen: the text alone, a heading before the entries that follow.
        QPen pen;
        bool point = false;
        QString text;
        // Starts a row of its own.
        bool newRow = false;
    };

    explicit TChartLegend(QWidget* parent = nullptr);

    void SetEntries(std::vector<Entry> entries);
    const std::vector<Entry>& Entries() const { return entries_; }
    // Where each entry is drawn at the widget's present width, in the order of Entries().
    std::vector<QRect> EntryRects() const { return Layout(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The place of every entry when the legend is `width` wide.
    std::vector<QRect> Layout(int width) const;
    int EntryWidth(const Entry& entry) const;
    int RowHeight() const;

    std::vector<Entry> entries_;
};

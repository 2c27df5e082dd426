#include "GroupBoxFrame.h"

#include <QEvent>
#include <QGroupBox>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionGroupBox>

namespace {

// Paints an untitled box's frame at the place the style gives a titled one.
class TitlelessFrame : public QObject {
public:
    explicit TitlelessFrame(QGroupBox* box) : QObject(box), box_(box) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != box_ || event->type() != QEvent::Paint || !box_->title().isEmpty())
            return QObject::eventFilter(watched, event);
        QStyleOptionGroupBox option;
        option.initFrom(box_);
        option.subControls = QStyle::SC_GroupBoxFrame;
        option.lineWidth = 1;
        option.midLineWidth = 0;
        option.textAlignment = box_->alignment();
        if (box_->isFlat()) option.features |= QStyleOptionFrame::Flat;
        // Any caption gives the frame its titled place; only the frame is drawn.
        option.text = QStringLiteral("X");
        QStyleOptionFrame frame;
        frame.QStyleOption::operator=(option);
        frame.features = option.features;
        frame.lineWidth = option.lineWidth;
        frame.midLineWidth = option.midLineWidth;
        frame.rect = box_->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                   QStyle::SC_GroupBoxFrame, box_);
        QPainter painter(box_);
        // Without the widget: some styles look at the box's own (empty) caption to place the
        // frame, where the option's caption must count.
        box_->style()->drawPrimitive(QStyle::PE_FrameGroupBox, &frame, &painter, nullptr);
        return true;
    }

private:
    QGroupBox* box_;
};

}  // namespace

void KeepFrameWithoutTitle(QGroupBox* box) {
    box->installEventFilter(new TitlelessFrame(box));
}

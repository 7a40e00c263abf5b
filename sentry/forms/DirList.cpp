/*
 * Turns the run state of a monitored entry into one of a few state images, paints each image with
 * QPainter, and lets the list's delegate put that image before every row's text. EntryImage reads
 * the cycle's entry by its row number, TaskImagePixmap paints the chosen image at the font's line
 * height, and initStyleOption joins the two each time a row is drawn. The image therefore follows
 * the entry's state on every repaint. The delegate only reads the cycle it is given, which must
 * outlive it.
 */
#include "DirList.h"

#include "sentry/MonitorCycle.h"
#include "ui/WindowStyle.h"

#include <QPainter>
#include <QPainterPath>

TTaskImage EntryImage(const TMonitorCycle& Cycle, int Index)
{
    // A row number the cycle does not hold gives tiNone, so a row not yet matched to an entry
    // draws an empty, transparent square.
    if (Index < 0 || Index >= Cycle.Count()) return tiNone;
    const TMonTask& task = Cycle.Entry(Index);
    switch (task.GetRunStatus()) {
    case rsWatch:
        return tiWatch;
    case rsBackup:
        return tiBackup;
    default:
        // Any other run status shows the grey cross only for an entry whose MonStatus is
        // mtInvalid; otherwise the row shows no image.
        return task.MonStatus == mtInvalid ? tiInvalid : tiNone;
    }
}

QPixmap TaskImagePixmap(TTaskImage Image, int Size)
{
    QPixmap pixmap(Size, Size);
    pixmap.fill(Qt::transparent);
    if (Image == tiNone) return pixmap;
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The circle is inset by one pixel on each side so its antialiased edge is not clipped. A Size
    // of 16 gives a 14 by 14 circle at (1,1).
    const QRectF r(1, 1, Size - 2, Size - 2);
    // The line width grows with the size but never falls below 1.5. Size 16 gives 2.0, while Size
    // 8 gives 8/8 = 1, which is raised to 1.5.
    QPen pen(Qt::white, qMax(1.5, Size / 8.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    switch (Image) {
    case tiWatch: { // a green eye: the directory is watched
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 128, 0));
        p.drawEllipse(r);
        p.setBrush(Qt::white);
        p.drawEllipse(r.center(), r.width() * 0.36, r.height() * 0.22);
        p.setBrush(QColor(0, 128, 0));
        p.drawEllipse(r.center(), r.width() * 0.13, r.width() * 0.13);
        break;
    }
    case tiBackup: { // a crimson arrow down: files are being copied
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(220, 20, 60));
        p.drawEllipse(r);
        p.setPen(pen);
        const qreal cx = r.center().x();
        p.drawLine(QPointF(cx, r.top() + r.height() * 0.22), QPointF(cx, r.bottom() - r.height() * 0.25));
        p.drawLine(QPointF(cx - r.width() * 0.22, r.center().y() + r.height() * 0.02),
                   QPointF(cx, r.bottom() - r.height() * 0.25));
        p.drawLine(QPointF(cx + r.width() * 0.22, r.center().y() + r.height() * 0.02),
                   QPointF(cx, r.bottom() - r.height() * 0.25));
        break;
    }
    case tiInvalid: { // a grey cross: the entry cannot be monitored
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(128, 128, 128));
        p.drawEllipse(r);
        p.setPen(pen);
        const qreal d = r.width() * 0.22;
        p.drawLine(r.center() + QPointF(-d, -d), r.center() + QPointF(d, d));
        p.drawLine(r.center() + QPointF(-d, d), r.center() + QPointF(d, -d));
        break;
    }
    case tiNone:
        break;
    }
    return pixmap;
}

TDirListDelegate::TDirListDelegate(const TMonitorCycle& Cycle, QObject* Parent)
    : QStyledItemDelegate(Parent), FCycle(Cycle)
{
}

QSize TDirListDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
    // every row the same height: the font's line plus room for the image
    QSize size = QStyledItemDelegate::sizeHint(Option, Index);
    // Six pixels above the font's line leave room for the square image, which initStyleOption
    // makes exactly one line high.
    size.setHeight(qMax(size.height(), Option.fontMetrics.height() + 6));
    return size;
}

void TDirListDelegate::initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const
{
    QStyledItemDelegate::initStyleOption(Option, Index);
    // The image is square and as tall as one text line, so it fits the row height that sizeHint
    // sets.
    const int size = Option->fontMetrics.height();
    Option->features |= QStyleOptionViewItem::HasDecoration;
    Option->decorationSize = QSize(size, size);
    Option->icon = QIcon(TaskImagePixmap(EntryImage(FCycle, Index.row()), size));
    // The light blue and navy selection colours go into the palette only when the window style
    // leaves its colours to the palette.
    if (!StyleSuppliesColours()) {
        Option->palette.setColor(QPalette::Highlight, QColor(SelectedBackground));
        Option->palette.setColor(QPalette::HighlightedText, QColor(SelectedText));
    }
}

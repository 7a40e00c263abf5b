#pragma once
// The drawing of the monitored directories' list: the selected row light blue with navy text
// (unless the window style brings its own colours), and before the text an image of the entry's
// state: watched, being backed up, or invalid.

#include <QPixmap>
#include <QStyledItemDelegate>

class TMonitorCycle;

// The images of the task image list: 0 backup running, 1 watched, 4 invalid (others unused here).
enum TTaskImage
{
    tiBackup = 0,
    tiWatch = 1,
    tiInvalid = 4,
    tiNone = -1,
};

// The image of an entry of the cycle's list; tiNone when it shows none.
TTaskImage EntryImage(const TMonitorCycle& Cycle, int Index);
// The image drawn at Size pixels.
QPixmap TaskImagePixmap(TTaskImage Image, int Size);

inline constexpr QRgb SelectedBackground = qRgb(166, 200, 240);
inline constexpr QRgb SelectedText = qRgb(0, 0, 128); // navy

class TDirListDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    TDirListDelegate(const TMonitorCycle& Cycle, QObject* Parent);

    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* Option, const QModelIndex& Index) const override;

private:
    const TMonitorCycle& FCycle;
};

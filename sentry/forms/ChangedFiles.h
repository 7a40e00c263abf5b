#pragma once
// The list of the names waiting for backup ("ChangedFiles"): a small window on the information
// background that opens below the button that asked for it and closes when it loses the focus.

#include <QFrame>
#include <QStringList>

class QListWidget;

class TChangedFilesWnd : public QFrame
{
    Q_OBJECT

public:
    explicit TChangedFilesWnd(QWidget* Parent = nullptr);

    // Fills the list (emptied first) and opens it below At.
    void ShowBelow(const QWidget& At, const QStringList& Lines);
    QStringList Lines() const;

private:
    QListWidget* FList = nullptr;
};

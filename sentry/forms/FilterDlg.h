#pragma once
// The window "Selection for subdirectories and files": what a monitored directory's task lets
// through, shown read-only.

#include <QDialog>

struct TFilterView;
class QLabel;
class QListWidget;

class TFilterDlg : public QDialog
{
    Q_OBJECT

public:
    explicit TFilterDlg(const TFilterView& View, QWidget* Parent = nullptr);

    // Object names: "laSubDirs", "lbSubDirs", "laDirFilter", "lbDirFilter", "laExts", "lbExts",
    // "laRegular", "lbFileFilter".
};

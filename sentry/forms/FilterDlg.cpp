/*
 * Builds a read-only dialog from a TFilterView in two group boxes. The first box holds two
 * captioned lists side by side, for subdirectories and the directory filter. The second box holds
 * the extensions list and a file-filter list, whose caption label can be hidden. No list allows
 * selection, and the only button closes the dialog.
 */
#include "FilterDlg.h"

#include "sentry/MonTask.h"
#include "sentry/SentryTexts.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A caption above a list, and the list, in one column of a group.
void AddList(QGridLayout& Layout, int Column, const QString& Name, const QString& Caption,
             const QStringList& Lines)
{
    // The caption goes in row 0 and the list in row 1 of the given column. Setting the label as
    // buddy lets its mnemonic move focus to the list. Name becomes part of both object names, so
    // "Exts" gives "laExts" and "lbExts".
    auto* label = new QLabel(Caption);
    label->setObjectName(QStringLiteral("la") + Name);
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("lb") + Name);
    list->addItems(Lines);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    label->setBuddy(list);
    Layout.addWidget(label, 0, Column);
    Layout.addWidget(list, 1, Column);
}

} // namespace

TFilterDlg::TFilterDlg(const TFilterView& View, QWidget* Parent) : QDialog(Parent)
{
    setWindowTitle(View.Caption);
    auto* root = new QVBoxLayout(this);

    auto* gbDirs = new QGroupBox(View.SubDirGroup, this);
    auto* dirs = new QGridLayout(gbDirs);
    AddList(*dirs, 0, QStringLiteral("SubDirs"), View.SubDirCaption, View.SubDirLines);
    AddList(*dirs, 1, QStringLiteral("DirFilter"), View.DirFilterCaption, View.DirFilterLines);
    root->addWidget(gbDirs);

    auto* gbFiles = new QGroupBox(View.FileGroup, this);
    auto* files = new QGridLayout(gbFiles);
    AddList(*files, 0, QStringLiteral("Exts"), View.ExtCaption, View.ExtLines);
    // This list is built by hand rather than with AddList because its caption is the label that
    // View.RegularVisible can hide, and that label is not made its buddy. It still takes the same
    // row and column layout.
    auto* fileFilter = new QListWidget(gbFiles);
    fileFilter->setObjectName(QStringLiteral("lbFileFilter"));
    fileFilter->addItems(View.FileFilterLines);
    fileFilter->setSelectionMode(QAbstractItemView::NoSelection);
    auto* regular = new QLabel(View.RegularText, gbFiles);
    regular->setObjectName(QStringLiteral("laRegular"));
    regular->setVisible(View.RegularVisible);
    files->addWidget(regular, 0, 1);
    files->addWidget(fileFilter, 1, 1);
    root->addWidget(gbFiles);

    // The dialog has no accept path: Close emits rejected, which calls reject.
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(TrS("Close"));
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("btnClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    root->addWidget(buttons);
}

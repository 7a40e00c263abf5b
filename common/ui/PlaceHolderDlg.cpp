/*
 * Offers a dialog of stacked pages, each a radio list of placeholder tokens, with one page shown
 * at a time. AddPage appends a page and keeps its items, button group, group box and optional spin
 * boxes in parallel lists indexed by page number. Those numbers match the TPage values only
 * because the constructor adds the pages in enum order. Items with a Switch target change page
 * when clicked; items with a Max get a spin box whose value replaces '?' in the token. Execute
 * picks the start page from the type, positions the window, runs it through ExecDialog and returns
 * the chosen token, or an empty string.
 */
#include "PlaceHolderDlg.h"

#include "DialogHook.h"

#include "base/Translate.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Page indexes in the order the constructor adds the pages; FPages, FGroups, FBoxes, FItems and
// FNumbers are all indexed by them.
enum TPage
{
    pgDate,
    pgTime,
    pgPath,
    pgSystem,
    pgMail,
    pgBuLog,
    pgOtherLog,
    pgPortable,
};

} // namespace

TPlaceHolderDialog::TPlaceHolderDialog(QWidget* Parent) : QDialog(Parent)
{
    setObjectName(u"PlaceHolderDialog"_s);
    setWindowTitle(Tr("Insert placeholder"));
    auto* l = new QVBoxLayout(this);
    FPages = new QStackedWidget(this);
    l->addWidget(FPages, 1);
    auto* b = new QHBoxLayout;
    auto* ok = new QPushButton(Tr("OK"), this);
    ok->setObjectName(u"btnOk"_s);
    ok->setDefault(true);
    auto* cancel = new QPushButton(Tr("Cancel"), this);
    cancel->setObjectName(u"btnCancel"_s);
    b->addStretch(1);
    b->addWidget(ok);
    b->addWidget(cancel);
    l->addLayout(b);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // This list is shared by the first page and by the portable devices page, which puts it after
    // its own item.
    const QList<TItem> date = {
        {N_("Date (e.g. 2010-12-04)"), "%date%"},
        {N_("Year and week (e.g. 2009-53)"), "%yaw%"},
        {N_("Short day of the week (e.g. Mon,Tue)"), "%dow%"},
        {N_("Long day of the week (e.g. Monday)"), "%ldow%"},
        {N_("Number of day of week (Monday = 1)"), "%dnw%"},
        {N_("Day of year (001 .. 365)"), "%day%"},
        {N_("Week of year (01 .. 53)"), "%week%"},
        {N_("Day of month (01 .. 31)"), "%dom%"},
        {N_("Week of month (1 .. 6)"), "%wom%"},
        {N_("Month of year (01 .. 12)"), "%month%"},
        {N_("Name of month (e.g. January)"), "%lmonth%"},
        {N_("Year (e.g. 2010)"), "%year%"},
    };
    QList<TItem> datePage = date;
    // An empty token with Switch pgTime: choosing Other moves to the time page instead of giving a
    // token.
    datePage.append({N_("Other"), "", pgTime});
    AddPage(Tr("Date and time"), datePage);
    // The alternating items take Switch -1 and a Max, e.g. days 2..366; the spin box value
    // replaces '?', so 7 turns %d#?% into %d#7%.
    AddPage(Tr("Time"), {
                            {N_("Time (000000 .. 235959)"), "%time%"},
                            {N_("Hour (00 .. 23)"), "%hour%"},
                            {N_("Minute (00 .. 59)"), "%minute%"},
                            {N_("Alternating days:"), "%d#?%", -1, 366},
                            {N_("Alternating weeks:"), "%w#?%", -1, 53},
                            {N_("Alternating months:"), "%m#?%", -1, 12},
                            {N_("Alternating versions:"), "%v#?%", -1, 99},
                            {N_("User name"), "%username%"},
                            {N_("Computer name"), "%computername%"},
                            {N_("Volume name of source"), "%volume%"},
                            {N_("Backup mode"), "%mode%"},
                            {N_("Other"), "", pgDate},
                        });
    // The last item leads to the System page with further environment variables.
    AddPage(Tr("File path:"), {
                                  {N_("My Documents"), "%perspath%"},
                                  {N_("Application data"), "%apppath%"},
                                  {N_("User profile"), "%profile%"},
                                  {N_("Desktop"), "%desktop%"},
                                  {N_("Favorites"), "%favorites%"},
                                  {N_("Program files"), "%progfiles%"},
                                  {N_("Orvanta path"), "%progpath%"},
                                  {N_("User name"), "%username%"},
                                  {N_("Computer name"), "%computername%"},
                                  {N_("Other environment variables"), "", pgSystem},
                              });
    AddPage(Tr("System"), {
                              {N_("User application data"), "%appdata%"},
                              {N_("User local application data"), "%localappdata%"},
                              {N_("All users profile"), "%allusersprofile%"},
                              {N_("Public files"), "%public%"},
                              {N_("Program files"), "%programfiles%"},
                              {N_("Common program files"), "%commonprogramfiles%"},
                              {N_("Program files (x86)"), "%programfiles(x86)%"},
                              {N_("Common program files (x86)"), "%commonprogramfiles(x86)%"},
                              {N_("Program data"), "%programdata%"},
                          });
    AddPage(Tr("Mail subject"), {
                                    {N_("Task name"), "%taskname%"},
                                    {N_("User name"), "%username%"},
                                    {N_("Computer name"), "%computername%"},
                                    {N_("Start time of action"), "%start%"},
                                    {N_("End time of action"), "%end%"},
                                    {N_("Duration of action"), "%duration%"},
                                    {N_("Status of action"), "%status%"},
                                });
    const QList<TItem> log = {
        {N_("Date (e.g. 2010-12-04)"), "%date%"},
        {N_("Time (000000 .. 235959)"), "%time%"},
        {N_("Year and week (e.g. 2009-53)"), "%yaw%"},
        {N_("Year and month (e.g. 2019-07)"), "%yam%"},
        {N_("Year (e.g. 2010)"), "%year%"},
        {N_("User name"), "%username%"},
        {N_("Computer name"), "%computername%"},
        {N_("Destination path"), "%dest%"},
        {N_("Drive of destinatiom"), "%drive%"},
        {N_("Volume name of destination"), "%volume%"},
    };
    // Other logs gets the first seven log items, from date through computer name.
    AddPage(Tr("Log file"), log);
    AddPage(Tr("Other logs"), log.mid(0, 7));
    QList<TItem> portable = {{N_("Device name"), "%device%"}};
    portable.append(date);
    // Device name comes first, so the twelve date items sit at rows 1..12 on this page.
    AddPage(Tr("Portable devices"), portable);
}

void TPlaceHolderDialog::AddPage(const QString& Title, const QList<TItem>& Items)
{
    // The page number is the count of pages added so far, so it equals the TPage value only while
    // pages are added in enum order.
    const int page = int(FItems.size());
    auto* w = new QWidget(FPages);
    w->setObjectName(u"page%1"_s.arg(page));
    auto* l = new QVBoxLayout(w);
    auto* box = new QGroupBox(Tr("Placeholder for"), w);
    auto* g = new QGridLayout(box);
    auto* group = new QButtonGroup(w);
    QList<QSpinBox*> numbers;
    for (int i = 0; i < Items.size(); ++i) {
        auto* r = new QRadioButton(Tr(Items[i].Text), box);
        // Names such as item3_0 let findChild locate a radio by page and row.
        r->setObjectName(u"item%1_%2"_s.arg(page).arg(i));
        // The id is the row, so checkedId() indexes the page's items directly.
        group->addButton(r, i);
        g->addWidget(r, i, 0);
        QSpinBox* n = nullptr;
        if (Items[i].Max > 0) {
            n = new QSpinBox(box);
            // The range starts at 2, so Max 12 offers 2..12.
            n->setRange(2, Items[i].Max);
            n->setValue(2);
            g->addWidget(n, i, 1);
        }
        // A null entry for rows without a number keeps numbers aligned row for row with Items.
        numbers.append(n);
        if (Items[i].Switch >= 0) {
            const int target = Items[i].Switch;
            // A click switches the page, and ShowPage then checks that page's first row, so the
            // switch item's empty token is never returned.
            connect(r, &QRadioButton::clicked, this, [this, target] { ShowPage(target); });
        }
    }
    // Items must not be empty, because button(0) is dereferenced to start each page with a
    // selection.
    group->button(0)->setChecked(true);
    l->addWidget(box);
    FPages->addWidget(w);
    FItems.append(Items);
    FGroups.append(group);
    FBoxes.append(box);
    FNumbers.append(numbers);
    (void)Title;
    // The title is stored on the page widget, and ShowPage reads it back for the window title.
    w->setWindowTitle(Title);
}

void TPlaceHolderDialog::ShowPage(int Page)
{
    FPages->setCurrentIndex(Page);
    // The selection is reset to the first row each time a page is shown, including after a switch
    // from another page.
    FGroups[Page]->button(0)->setChecked(true);
    // Example: showing pgTime gives "Insert placeholder - Time".
    setWindowTitle(Tr("Insert placeholder") + u" - "_s + FPages->currentWidget()->windowTitle());
}

int TPlaceHolderDialog::CurrentPage() const
{
    return FPages->currentIndex();
}

QString TPlaceHolderDialog::SelectedPlaceholder() const
{
    const int page = FPages->currentIndex();
    // checkedId is -1 when nothing is checked, which gives an empty result.
    const int i = FGroups[page]->checkedId();
    if (i < 0) return {};
    QString ph = QString::fromLatin1(FItems[page][i].Placeholder);
    // Only rows with a spin box replace '?'; e.g. %w#?% with 4 becomes %w#4%.
    if (QSpinBox* n = FNumbers[page][i]) ph.replace(u'?', QString::number(n->value()));
    return ph;
}

QString TPlaceHolderDialog::Execute(const QPoint& Pos, TPhType Type, const QString& Action)
{
    int page = pgDate;
    switch (Type) {
    case ptTime:
        page = pgDate;
        break;
    case ptPath:
        page = pgPath;
        break;
    case ptMail:
        page = pgMail;
        // Only the mail page's box title names the action, and it keeps that title for the rest of
        // this dialog's life.
        FBoxes[pgMail]->setTitle(Tr("Placeholder for") + u" "_s + Action);
        break;
    case ptPreEx:
    case ptPostEx:
        page = pgDate; // the programs' own set is the main program's
        break;
    case ptBuLog:
        page = pgBuLog;
        break;
    case ptOtherLog:
        page = pgOtherLog;
        break;
    case ptPortable:
        page = pgPortable;
        break;
    }
    ShowPage(page);
    adjustSize();
    // A negative coordinate means no position is given, and the window is not moved.
    if (Pos.x() >= 0 && Pos.y() >= 0) {
        QScreen* s = QGuiApplication::screenAt(Pos);
        if (!s) s = QGuiApplication::primaryScreen();
        // Without any screen, a 1024x768 area is assumed.
        const QRect r = s ? s->availableGeometry() : QRect(0, 0, 1024, 768);
        // Clamps the window into the available area. qMax keeps the upper bound at or above
        // left/top, so a window larger than the area pins to that edge. Example: area 0..1919
        // wide, width 400, x 1800 gives 1519.
        move(qBound(r.left(), Pos.x(), qMax(r.left(), r.right() - width())),
             qBound(r.top(), Pos.y(), qMax(r.top(), r.bottom() - height())));
    }
    // Only an accepted dialog returns a token; Cancel, Escape or closing the window give an empty
    // string.
    return ExecDialog(*this) == QDialog::Accepted ? SelectedPlaceholder() : QString();
}

QString SelectPlaceholder(QWidget* Parent, TPhType Type, const QPoint& Pos, const QString& Action)
{
    // The dialog lives on the stack, so each call builds all pages anew.
    TPlaceHolderDialog d(Parent);
    return d.Execute(Pos, Type, Action);
}

/*
 * Keeps a list of strings sorted by one comparison, the list's case rule, and does every look-up,
 * insertion and removal by binary search with that same rule. As a result, a string equal to one
 * already present under that rule is never added twice. LowerBound is the single search: Add and
 * IndexOf use it directly, and Remove uses it through IndexOf.
 */
#include "ShowFilter.h"

#include <algorithm>

TMatchList::TMatchList(const QStringList& Strings)
{
    AddStrings(Strings);
}

qsizetype TMatchList::LowerBound(const QString& S) const
{
    const auto it =
        std::lower_bound(FItems.cbegin(), FItems.cend(), S,
                         [this](const QString& A, const QString& B) { return CompareText(A, B) < 0; });
    return it - FItems.cbegin();
}

qsizetype TMatchList::Add(const QString& S)
{
    const qsizetype at = LowerBound(S);
    // Equal under the list's case rule means already present. For example, in the case-insensitive
    // list {"bak", "Tmp"}, Add("tmp") lands on index 1, finds "Tmp" equal and returns 1 without
    // inserting.
    if (at < FItems.size() && CompareText(FItems.at(at), S) == 0) return at;
    FItems.insert(at, S);
    return at;
}

void TMatchList::AddStrings(const QStringList& Strings)
{
    for (const QString& s : Strings)
        Add(s);
}

qsizetype TMatchList::IndexOf(const QString& S) const
{
    const qsizetype at = LowerBound(S);
    return at < FItems.size() && CompareText(FItems.at(at), S) == 0 ? at : -1;
}

bool TMatchList::Remove(const QString& S)
{
    const qsizetype at = IndexOf(S);
    if (at < 0) return false;
    FItems.removeAt(at);
    return true;
}

void TMatchList::SetCommaText(const QString& Text)
{
    // The new text replaces the list rather than adding to it. The text "a, ,b" leaves just "a"
    // and "b".
    FItems.clear();
    for (const QString& part : Text.split(QLatin1Char(','))) {
        const QString s = part.trimmed();
        if (!s.isEmpty()) Add(s);
    }
}

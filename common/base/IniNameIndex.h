#pragma once
// The name index of the settings engine: section and key names hashed and compared without regard
// to case, and the open-addressing table from names to positions that TMemIniFile keeps per file
// and per section. Header only: the hash runs for every lookup and stays inline.

#include "platform/Memory.h"

#include <QChar>
#include <QStringView>
#include <QtGlobal>

#include <cstdint>
#include <cstring>
#include <memory_resource>
#include <vector>

namespace IniNames {

// The next code point of S from I on, case-folded; I moves past it. Hashing and comparing both go
// through here, so names that compare equal always hash equal.
inline char32_t FoldedAt(QStringView S, qsizetype& I)
{
    const char16_t c = S[I++].unicode();
    if (c < 0x80) return c >= u'A' && c <= u'Z' ? char32_t(c + 32) : char32_t(c);
    if (QChar::isHighSurrogate(c) && I < S.size() && QChar::isLowSurrogate(S[I].unicode()))
        return QChar::toCaseFolded(QChar::surrogateToUcs4(c, S[I++].unicode()));
    return QChar::toCaseFolded(char32_t(c));
}

inline std::uint32_t NameHash(QStringView S)
{
    // Three folded code points (21 bits each) per multiplication: names are short, and the chain
    // of multiplications is what a hash of them costs.
    constexpr std::uint64_t Prime = 0x100000001b3ULL;
    const char16_t* p = reinterpret_cast<const char16_t*>(S.data());
    const qsizetype n = S.size();
    std::uint64_t h = 0xcbf29ce484222325ULL;
    std::uint64_t group = 0;
    int count = 0;
    for (qsizetype i = 0; i < n;) {
        char32_t c = p[i];
        if (c < 0x80) {
            c += c - u'A' < 26u ? 32 : 0;
            ++i;
        } else {
            c = FoldedAt(S, i);
        }
        group = group << 21 | c;
        if (++count == 3) {
            h = (h ^ group) * Prime;
            group = 0;
            count = 0;
        }
    }
    h = (h ^ group ^ std::uint64_t(count) << 63) * Prime;
    h ^= h >> 33; // the low bits pick the slot: let every bit reach them
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
}

inline bool SameName(QStringView A, QStringView B)
{
    if (A.size() == B.size() &&
        (A.isEmpty() || std::memcmp(A.data(), B.data(), size_t(A.size()) * sizeof(QChar)) == 0))
        return true;
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < A.size() && j < B.size())
        if (FoldedAt(A, i) != FoldedAt(B, j)) return false;
    return i == A.size() && j == B.size();
}

// An open-addressing table from names to positions in a list the owner keeps; the owner says
// how to get the name at a position. Removing rebuilds the table. Slots are kept small: with a
// file of many keys the table is a good part of the memory the object takes.
class TNameIndex
{
public:
    explicit TNameIndex(std::pmr::memory_resource* Memory) : FSlots(Memory) {}

    template <typename TNameOf> qsizetype Find(QStringView Name, std::uint32_t Hash, TNameOf NameOf) const
    {
        if (FSlots.empty()) return -1;
        const std::uint32_t mask = std::uint32_t(FSlots.size() - 1);
        for (std::uint32_t s = Hash & mask;; s = (s + 1) & mask) {
            const TSlot& slot = FSlots[s];
            if (slot.Index < 0) return -1;
            if (slot.Hash == Hash && SameName(NameOf(slot.Index), Name)) return slot.Index;
        }
    }

    // The name must not be in the table yet.
    void Insert(std::uint32_t Hash, qsizetype Index)
    {
        if (Full(FCount + 1)) Rehash(qMax<qsizetype>(16, qsizetype(FSlots.size()) * 2));
        Place(Hash, std::int32_t(Index));
        ++FCount;
    }

    // The position of Name, or -1 after it was added with position NewIndex: one probe for both.
    template <typename TNameOf>
    qsizetype FindOrInsert(QStringView Name, std::uint32_t Hash, TNameOf NameOf, qsizetype NewIndex)
    {
        if (Full(FCount + 1)) Rehash(qMax<qsizetype>(16, qsizetype(FSlots.size()) * 2));
        const std::uint32_t mask = std::uint32_t(FSlots.size() - 1);
        for (std::uint32_t s = Hash & mask;; s = (s + 1) & mask) {
            TSlot& slot = FSlots[s];
            if (slot.Index < 0) {
                slot = {Hash, std::int32_t(NewIndex)};
                ++FCount;
                return -1;
            }
            if (slot.Hash == Hash && SameName(NameOf(slot.Index), Name)) return slot.Index;
        }
    }

    void Clear()
    {
        FSlots.clear();
        FCount = 0;
    }

    void Reserve(qsizetype Count)
    {
        size_t size = qMax<size_t>(16, FSlots.size());
        while (qsizetype(size) < Count * 2)
            size *= 2;
        if (size > FSlots.size()) Rehash(qsizetype(size));
    }

private:
    struct TSlot
    {
        std::uint32_t Hash = 0;
        std::int32_t Index = -1;
    };
    std::pmr::vector<TSlot> FSlots;
    qsizetype FCount = 0;

    bool Full(qsizetype Count) const { return Count * 2 > qsizetype(FSlots.size()); }

    void Place(std::uint32_t Hash, std::int32_t Index)
    {
        const std::uint32_t mask = std::uint32_t(FSlots.size() - 1);
        std::uint32_t s = Hash & mask;
        while (FSlots[s].Index >= 0)
            s = (s + 1) & mask;
        FSlots[s] = {Hash, Index};
    }

    void Rehash(qsizetype Size)
    {
        std::pmr::vector<TSlot> old(FSlots.get_allocator());
        old.reserve(static_cast<size_t>(Size));
        Platform::PrepareForWrite(old.data(), old.capacity() * sizeof(TSlot));
        old.resize(static_cast<size_t>(Size));
        old.swap(FSlots);
        for (const TSlot& slot : old)
            if (slot.Index >= 0) Place(slot.Hash, slot.Index);
    }
};

} // namespace IniNames

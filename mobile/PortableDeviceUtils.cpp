/*
 * Wraps a device back end into a tree of objects that a backup can read. A manager lists the
 * devices and keeps at most one opened TPortableDevice. That device's connection answers property
 * and stream questions, and its content holds every object of the tree in one list, indexed by
 * position and by ID. Content Refresh reads the tree depth first, and each object caches its info,
 * type, display name and path once its info is known. Paths join display names with backslashes
 * from a storage down, and GetObjectByPath walks them back, trying exact letter case before
 * ignoring it. Device data reaches the copy engine through a size-checking input stream, or is
 * written straight to a file.
 */
#include "PortableDeviceUtils.h"

#include "base/IniFileUtils.h"
#include "platform/SysErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QVarLengthArray>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

using namespace Platform;

namespace {

// The friendly name Refresh lists for a device whose name the back end cannot give, so the device
// still appears in the list.
const QString UnknownDevice = u"<Unknown device>"_s;

// Indexed by TContentType, so the entries keep that enum's order. ContentTypeOfGuid searches the
// table from the front, and the first equal GUID wins.
const QUuid* const ContentGuids[ContentTypeCount] = {
    &DeviceGuids::ContentAll,
    &DeviceGuids::ContentFunctionalObject,
    &DeviceGuids::ContentFolder,
    &DeviceGuids::ContentImage,
    &DeviceGuids::ContentDocument,
    &DeviceGuids::ContentContact,
    &DeviceGuids::ContentContactGroup,
    &DeviceGuids::ContentAudio,
    &DeviceGuids::ContentVideo,
    &DeviceGuids::ContentTelevision,
    &DeviceGuids::ContentPlaylist,
    &DeviceGuids::ContentMixedContentAlbum,
    &DeviceGuids::ContentAudioAlbum,
    &DeviceGuids::ContentImageAlbum,
    &DeviceGuids::ContentVideoAlbum,
    &DeviceGuids::ContentMemo,
    &DeviceGuids::ContentEmail,
    &DeviceGuids::ContentAppointment,
    &DeviceGuids::ContentTask,
    &DeviceGuids::ContentProgram,
    &DeviceGuids::ContentGenericFile,
    &DeviceGuids::ContentCalendar,
    &DeviceGuids::ContentGenericMessage,
    &DeviceGuids::ContentNetworkAssociation,
    &DeviceGuids::ContentCertificate,
    &DeviceGuids::ContentWirelessProfile,
    &DeviceGuids::ContentMediaCast,
    &DeviceGuids::ContentSection,
    &DeviceGuids::ContentUnspecified,
};

// Object formats are counted by ObjectFormatCount but read through DeviceFormat, so the two counts
// must agree for the loops below to stay inside the table.
static_assert(ObjectFormatCount == DeviceFormatCount);

// Power sources and device types as the device numbers them; not translated.
const char* const PowerSourceNames[] = {"Battery", "External"};
// Indexed by the number the device reports. A number past the end gives an empty text in
// DeviceTypeAsString and PowerSourceAsString.
const char* const DeviceTypeNames[] = {
    "Generic", "Camera", "Media Player", "Phone", "Video", "Personal Information Manager", "Audio Recorder"};

// True only for a successful read holding a QString. A failed read or a value of another type
// counts as no value in StringProperty.
bool IsString(const TResult<QVariant>& V)
{
    return V.Ok() && V->typeId() == QMetaType::QString;
}

// Names that cannot serve as a path component. DisplayName falls back past them to the next
// candidate.
bool Unusable(const QString& Name)
{
    return Name.isEmpty() || Name == QLatin1String(".") || Name == QLatin1String("..");
}

QString Folded(const QString& S)
{
    return S.toCaseFolded();
}

// The object of a list of candidates in enumeration order whose name matches: letter case first.
int PickMatch(const QList<int>& Candidates, const QString& Name, const std::function<QString(int)>& NameOf)
{
    // Candidates come in enumeration order: the exact spelling wins, else the first one listed. An
    // empty list gives -1, which GetObject turns into null.
    for (int i : Candidates)
        if (NameOf(i) == Name) return i;
    return Candidates.isEmpty() ? -1 : Candidates.first();
}

// The device's data as a source of the copy engine. The engine reads as many bytes as the stream
// announces; a device that has more to send than it announced would leave a shortened copy that
// looks complete, so the read that reaches the announced size makes sure the data ends there.
class TDeviceInputStream : public IInputStream
{
public:
    // The announced size is taken once, when the stream is wrapped. Size reports it, and Read
    // checks against it.
    explicit TDeviceInputStream(std::unique_ptr<IDeviceObjectStream> Stream)
        : FStream(std::move(Stream)), FAnnounced(FStream->Size())
    {
    }
    int Read(void* Buffer, qint64 Count, qint64& Done) override
    {
        // Done stays -1 on every error return, so only a successful read reports a count.
        Done = -1;
        TResult<qint64> r = FStream->Read(Buffer, Count);
        // A failed read without a code of its own still reports ErrDeviceIo, so the engine never
        // sees 0 for a failure.
        if (!r) return r.Code() ? r.Code() : ErrDeviceIo;
        FTotal += *r;
        // Example: with 100 announced, reads of 60 and then 40 bring FTotal to 100, so a one-byte
        // probe follows. A probe that reads nothing lets the read succeed; a probe that reads a
        // byte gives ErrDeviceCorrupt. A zero-byte read before the announced size ends the data
        // without a probe.
        if (*r > 0 && FTotal >= FAnnounced) {
            char probe;
            const TResult<qint64> more = FStream->Read(&probe, 1);
            if (!more) return more.Code() ? more.Code() : ErrDeviceIo;
            // A single read that jumps past the announced size is rejected even when the probe
            // finds nothing more.
            if (FTotal > FAnnounced || *more > 0) return ErrDeviceCorrupt; // more data than announced
        }
        Done = *r;
        return 0;
    }
    int Size(qint64& Bytes) override
    {
        Bytes = FAnnounced;
        return 0;
    }
    // Nothing is buffered on the source side, so there is nothing to commit.
    int Commit() override { return 0; }

private:
    std::unique_ptr<IDeviceObjectStream> FStream;
    qint64 FAnnounced;
    qint64 FTotal = 0;
};

} // namespace

QString DeviceErrorText(const TError& Error)
{
    // Example: text "Busy" with code 31 gives "Busy (0x0000001f)". A negative code prints in its
    // unsigned 32-bit form, so -1 shows as 0xffffffff.
    if (Error.Text.isEmpty()) return u"<Unknown error code>"_s;
    return Error.Text + QString::asprintf(" (0x%.8x)", unsigned(Error.Code));
}

void RaiseDeviceError(const TError& Error, const QString& Context)
{
    // The message reads "Error calling: <Context> : <error text>", and the exception keeps the raw
    // code beside it.
    throw EPortableDeviceError(u"Error calling: "_s + Context + u" : "_s + DeviceErrorText(Error),
                               Error.Code);
}

QUuid ContentTypeGuid(TContentType Type)
{
    // Type indexes the table directly, so it has to be below ContentTypeCount.
    return *ContentGuids[Type];
}

TContentType ContentTypeOfGuid(const QUuid& Guid)
{
    // Linear search over the table. A GUID found nowhere gives ctUnknown.
    for (int i = 0; i < ContentTypeCount; ++i)
        if (*ContentGuids[i] == Guid) return TContentType(i);
    return ctUnknown;
}

bool IsFileContentType(TContentType Type)
{
    // Decides which objects ObjectType calls files: only these types. The others, such as albums,
    // appointments and contact groups, become otUnknown unless they are a functional object or a
    // folder.
    switch (Type) {
    case ctImage:
    case ctDocument:
    case ctContact:
    case ctAudio:
    case ctVideo:
    case ctTelevision:
    case ctPlayList:
    case ctMemo:
    case ctEmail:
    case ctProgram:
    case ctGenericFile:
    case ctCalendar:
    case ctGenericMessage:
    case ctTypeCertificate:
    case ctMediaCast:
    case ctUnspecified:
        return true;
    default:
        return false;
    }
}

QUuid ObjectFormatGuid(TObjectFormat Format)
{
    // The format's GUID comes from the shared format table, the same one ObjectFormatOfGuid
    // searches.
    return DeviceFormat(Format).Guid;
}

TObjectFormat ObjectFormatOfGuid(const QUuid& Guid)
{
    // Linear search. A GUID not in the table gives ofUnknown.
    for (int i = 0; i < ObjectFormatCount; ++i)
        if (DeviceFormat(i).Guid == Guid) return TObjectFormat(i);
    return ofUnknown;
}

QString ObjectFormatExtension(TObjectFormat Format)
{
    // The table holds the extension as Latin-1 text without a dot, which is how AddNameExtension
    // uses it.
    return QString::fromLatin1(DeviceFormat(Format).Extension);
}

QString ObjectTypeName(TObjectType Type)
{
    // Lower-case names of the object kinds. Any other value, otUnknown included, reads "unknown".
    switch (Type) {
    case otDevice:
        return u"device"_s;
    case otRoot:
        return u"storage"_s;
    case otFolder:
        return u"folder"_s;
    case otFile:
        return u"file"_s;
    default:
        return u"unknown"_s;
    }
}

// Turns a name from the device into one a file system takes. Slashes, backslashes and control
// characters become "_", and an unpaired surrogate becomes U+FFFD. A result over 255 UTF-8 bytes
// is cut at a character boundary, keeping an extension of at most 16 characters.
QString SafeDeviceName(const QString& Name)
{
    // Most names need nothing: they are handed back without a copy.
    qsizetype bytes = 0;
    bool clean = true;
    // Counts UTF-8 bytes on the way: 1, 2 or 3 per UTF-16 unit and 4 per surrogate pair. It stops
    // at the first unit that needs changing. A high surrogate is clean only when a low one follows
    // it, and a lone low one is never clean.
    for (qsizetype i = 0; i < Name.size() && clean; ++i) {
        const char16_t c = Name.at(i).unicode();
        if (c < 0x80) {
            clean = c >= 0x20 && c != 0x7F && c != u'/' && c != u'\\';
            ++bytes;
        } else if (QChar::isSurrogate(c)) {
            clean = QChar::isHighSurrogate(c) && i + 1 < Name.size() &&
                    QChar::isLowSurrogate(Name.at(i + 1).unicode());
            bytes += 4;
            ++i;
        } else {
            bytes += c < 0x800 ? 2 : 3;
        }
    }
    // Example: "IMG_0001.JPG" is 12 bytes with nothing to replace, so it comes back as it is.
    // "a/b" fails the check and goes through the rewrite below, becoming "a_b".
    if (clean && bytes <= 255) return Name;

    QString out;
    out.reserve(Name.size());
    for (qsizetype i = 0; i < Name.size(); ++i) {
        const char16_t c = Name.at(i).unicode();
        // DEL and every unit below 0x20 count as control characters here, just as in the check
        // above.
        if (c == u'/' || c == u'\\' || c < 0x20 || c == 0x7F) {
            out.append(QLatin1Char('_'));
        } else if (QChar::isHighSurrogate(c) && i + 1 < Name.size() &&
                   QChar::isLowSurrogate(Name.at(i + 1).unicode())) {
            out.append(Name.at(i));
            out.append(Name.at(++i));
        } else if (QChar::isSurrogate(c)) {
            out.append(QChar(QChar::ReplacementCharacter));
        } else {
            out.append(Name.at(i));
        }
    }
    // File systems take names of up to 255 bytes.
    constexpr qsizetype MaxBytes = 255;
    // Measured after the replacements, because U+FFFD takes 3 bytes where the lone surrogate was
    // counted differently.
    if (out.toUtf8().size() > MaxBytes) {
        const qsizetype dot = out.lastIndexOf(QLatin1Char('.'));
        // The extension runs from the last dot, but only when that dot is not the first character
        // and the extension, dot included, has at most 16 characters. Otherwise the whole name may
        // be cut.
        const QString ext = dot > 0 && out.size() - dot <= 16 ? out.mid(dot) : QString();
        qsizetype budget = MaxBytes - ext.toUtf8().size();
        qsizetype keep = 0;
        // Example: 300 "a" followed by ".jpg" gives a budget of 255 - 4 = 251, so 251 "a" are kept
        // and the name is exactly 255 bytes. A surrogate pair costs 4 bytes and is kept or dropped
        // whole, so no half pair remains.
        while (keep < out.size() - ext.size()) {
            const char16_t c = out.at(keep).unicode();
            const bool pair = QChar::isHighSurrogate(c) && keep + 1 < out.size();
            const qsizetype bytes = pair ? 4 : c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
            if (bytes > budget) break;
            budget -= bytes;
            keep += pair ? 2 : 1;
        }
        out = out.left(keep) + ext;
    }
    return out;
}

// ---------------------------------------------------------------------------------------------------
// TErrorList

void TErrorList::AddError(const QString& ObjectId, int ErrorCode, const QString& Text)
{
    // Errors are appended in the order they happen, and the same ID may appear more than once.
    FEntries.append({ObjectId, TError{ErrorCode, Text}});
}

// ---------------------------------------------------------------------------------------------------
// TPortableDeviceObject

TPortableDeviceObject::TPortableDeviceObject(TPortableDeviceContent* Content, int Level, int ParentIndex,
                                             const QString& ObjectID)
    : FObjectID(ObjectID), FContent(Content), FParentIndex(ParentIndex), FLevel(Level)
{
}

// Asks the connection each time. Nothing is cached here, unlike Info.
TResult<QVariant> TPortableDeviceObject::GetProperty(TDeviceProperty Key) const
{
    return FContent->Connection().GetProperty(FObjectID, Key);
}

bool TPortableDeviceObject::CanWriteProperty(TObjectProperty ObjectProperty) const
{
    // Indexed by TObjectProperty: its values pick the creation date, the modification date and the
    // size, in this order.
    static const TDeviceProperty keys[] = {TDeviceProperty::DateCreated, TDeviceProperty::DateModified,
                                           TDeviceProperty::Size};
    return FContent->Connection().CanWriteProperty(FObjectID, keys[ObjectProperty]);
}

const TDeviceObjectInfo& TPortableDeviceObject::Info() const
{
    // A successful read is kept for good. A failed one is not kept, so the properties are asked
    // for again on the next call.
    if (!FInfoKnown) {
        TResult<TDeviceObjectInfo> info = FContent->Connection().GetObjectInfo(FObjectID);
        if (!info) {
            // Nothing known: every property counts as missing, and the next question asks again.
            static const TDeviceObjectInfo none;
            return none;
        }
        FInfo = std::move(info).Value();
        FInfoKnown = true;
    }
    return FInfo;
}

QString TPortableDeviceObject::ParentID() const
{
    return Info().ParentID;
}

QString TPortableDeviceObject::ObjectName() const
{
    return Info().Name;
}

QString TPortableDeviceObject::OriginalName() const
{
    return Info().OriginalFileName;
}

QUuid TPortableDeviceObject::ContentGuid() const
{
    const QUuid& type = Info().ContentType;
    return type.isNull() ? DeviceGuids::ContentUnspecified : type;
}

TContentType TPortableDeviceObject::ContentType() const
{
    return ContentTypeOfGuid(ContentGuid());
}

QUuid TPortableDeviceObject::FormatGuid() const
{
    const QUuid& format = Info().Format;
    return format.isNull() ? ObjectFormatGuid(ofUnknown) : format;
}

TObjectFormat TPortableDeviceObject::ObjectFormat() const
{
    return ObjectFormatOfGuid(FormatGuid());
}

TObjectType TPortableDeviceObject::ObjectType() const
{
    // A cached type is kept as its non-negative number. A functional object with no parent is the
    // device; one with a parent is a storage.
    if (FObjectType >= 0) return TObjectType(FObjectType);
    const QUuid content = ContentGuid();
    TObjectType type = otUnknown;
    if (content == DeviceGuids::ContentFunctionalObject)
        type = ParentID().isEmpty() ? otDevice : otRoot;
    else if (content == DeviceGuids::ContentFolder)
        type = otFolder;
    else if (IsFileContentType(ContentTypeOfGuid(content)))
        type = otFile;
    // Cached only when the info is known, so a type worked out from the empty fallback info is not
    // kept.
    if (FInfoKnown) FObjectType = static_cast<signed char>(type);
    return type;
}

QString TPortableDeviceObject::ObjectExtension() const
{
    return ObjectFormatExtension(ObjectFormat());
}

QString TPortableDeviceObject::DisplayName() const
{
    // FDisplayName stays null until it is cached, which happens only once the info is known.
    if (!FDisplayName.isNull()) return FDisplayName;
    const bool file = ObjectType() == otFile;
    QString name;
    // Files prefer the original file name and fall back to the object name; other objects work the
    // other way round. Example: a file with an empty original name and the object name "x" shows
    // as "x". With both names empty or ".", it shows as its ID plus ".data".
    const QString first = SafeDeviceName(file ? OriginalName() : ObjectName());
    if (!Unusable(first)) {
        name = first;
    } else if (const QString second = SafeDeviceName(file ? ObjectName() : OriginalName());
               !Unusable(second)) {
        name = second;
    } else if (file) {
        name = SafeDeviceName(FObjectID + u".data"_s);
    } else {
        const QString id = SafeDeviceName(FObjectID);
        // An ID that is no usable name either ("", "." or "..") is still shown as something.
        name = Unusable(id) ? u"_"_s + id : id;
    }
    if (FInfoKnown) FDisplayName = name;
    return name;
}

QString TPortableDeviceObject::Path() const
{
    if (FPathKnown) return FPath;
    // Up the objects each found below the next, as long as the parent named is that one, to a
    // top object or one whose path is known; then their paths are made on the way down and kept.
    // Such steps go to objects earlier in the list and cannot go round in a circle.
    QVarLengthArray<const TPortableDeviceObject*, 16> chain;
    const TPortableDeviceObject* known = nullptr;
    for (const TPortableDeviceObject* o = this;;) {
        if (o->FPathKnown) {
            known = o;
            break;
        }
        // Any object on the chain without known info sends the whole question to WalkPath.
        // WalkPath caches nothing, so a later call, once the info is there, can still fill the
        // cache.
        if (!o->FInfoKnown) return WalkPath();
        chain.append(o);
        const QString& parent = o->FInfo.ParentID;
        // The walk stops at an object with no parent or whose parent is the device object. Paths
        // therefore begin at a storage, and the device object's name is never part of them.
        if (parent.isEmpty() || parent.compare(DeviceObjectID, Qt::CaseInsensitive) == 0) break;
        const TPortableDeviceObject* below = FContent->GetObject(o->ParentIndex());
        // The parent index from the read is used only when the object there has the ID the info
        // names as parent. Otherwise WalkPath looks the parent up by ID.
        if (!below || below->ObjectID() != parent) return WalkPath();
        o = below;
    }
    QString path = known ? known->FPath : QString();
    for (qsizetype i = chain.size() - 1; i >= 0; --i) {
        const TPortableDeviceObject* o = chain[i];
        // Example: storage "Phone", folder "DCIM" and file "a.jpg" give "Phone", then
        // "Phone\DCIM", then "Phone\DCIM\a.jpg", and each of the three objects keeps its own path.
        path = path.isNull() ? o->DisplayName() : path + QLatin1Char('\\') + o->DisplayName();
        o->FPath = path;
        o->FPathKnown = true;
    }
    return path;
}

QString TPortableDeviceObject::WalkPath() const
{
    // Builds the path from this object upward. It prefers the object at the parent index when its
    // ID matches, and otherwise looks the parent up by ID. A parent that cannot be found ends the
    // walk, so the path then begins with the highest object reached.
    QString path = DisplayName();
    QString parent = ParentID();
    const TPortableDeviceObject* current = this;
    QVarLengthArray<const TPortableDeviceObject*, 16> visited{this};
    while (!parent.isEmpty() && parent.compare(DeviceObjectID, Qt::CaseInsensitive) != 0) {
        // A parent found by its ID may be one the walk has passed already (parent IDs come from the
        // device): there the walk ends.
        const TPortableDeviceObject* below = FContent->GetObject(current->ParentIndex());
        const TPortableDeviceObject* p = below;
        if (!below || below->ObjectID() != parent) {
            p = FContent->GetObjectByID(parent);
            if (!p || std::find(visited.begin(), visited.end(), p) != visited.end()) break;
        }
        visited.append(p);
        path = p->DisplayName() + QLatin1Char('\\') + path;
        parent = p->ParentID();
        current = p;
    }
    return path;
}

qint64 TPortableDeviceObject::Size() const
{
    const TDeviceObjectInfo& info = Info();
    // A size beyond what a file can have is a device's error, not a size.
    if (!info.HasSize || info.Size > qulonglong(std::numeric_limits<qint64>::max())) return 0;
    return qint64(info.Size);
}

QDateTime TPortableDeviceObject::DateProperty(const QDateTime& Value) const
{
    // A missing or unreadable date reads as the current time, so callers always get a valid value.
    return Value.isValid() ? Value : QDateTime::currentDateTime();
}

QDateTime TPortableDeviceObject::CreationTime() const
{
    return DateProperty(Info().DateCreated);
}

QDateTime TPortableDeviceObject::LastWriteTime() const
{
    return DateProperty(Info().DateModified);
}

TPortableDeviceObject* TPortableDeviceObject::GetChild(int Index) const
{
    // Out of range gives null rather than failing. Index counts children in the order the read
    // added them.
    if (Index < 0 || Index >= ChildCount()) return nullptr;
    return FContent->GetObject(FChildObjects[size_t(Index)]);
}

void TPortableDeviceObject::AddChild(int Index)
{
    // Each new child drops both name indexes of FindChild, so a look-up never misses a child added
    // after the index was built. They are built again at the next look-up.
    FChildObjects.push_back(Index);
    FNameIndex[0].reset();
    FNameIndex[1].reset();
}

TPortableDeviceObject* TPortableDeviceObject::FindChild(const QString& Name, bool Original) const
{
    auto nameOf = [&](int i) {
        const TPortableDeviceObject* o = FContent->GetObject(i);
        return Original ? o->OriginalName() : o->ObjectName();
    };
    // Slot 0 indexes by object name and slot 1 by original name. Each is built at its first
    // look-up and kept until AddChild drops it.
    std::unique_ptr<TNameIndex>& index = FNameIndex[Original ? 1 : 0];
    if (!index) {
        index = std::make_unique<TNameIndex>();
        index->Exact.reserve(qsizetype(FChildObjects.size()));
        // Backwards, so that the first child of a name is the one that stays.
        for (auto i = FChildObjects.rbegin(); i != FChildObjects.rend(); ++i)
            index->Exact.insert(nameOf(*i), *i);
    }
    // Letter case counts first: the first child of exactly that name.
    if (auto exact = index->Exact.constFind(Name); exact != index->Exact.constEnd())
        return FContent->GetObject(*exact);
    // Then it is ignored: the first child whose name folds alike (folding only now, as it is slow).
    if (!index->Folded) {
        // Each folded key keeps its children in enumeration order, which PickMatch relies on.
        index->Folded = std::make_unique<QHash<QString, QList<int>>>();
        index->Folded->reserve(qsizetype(FChildObjects.size()));
        for (int i : FChildObjects)
            (*index->Folded)[Folded(nameOf(i))].append(i);
    }
    // Example: children "Photo" and "PHOTO" with a look-up of "photo". There is no exact entry,
    // both fold to the same key, and PickMatch returns the first one listed.
    auto it = index->Folded->constFind(Folded(Name));
    if (it == index->Folded->constEnd()) return nullptr;
    return FContent->GetObject(PickMatch(*it, Name, nameOf));
}

TPortableDeviceObject* TPortableDeviceObject::GetChildByName(const QString& Name) const
{
    return FindChild(Name, false);
}

TPortableDeviceObject* TPortableDeviceObject::GetChildByOriginalName(const QString& Name) const
{
    return FindChild(Name, true);
}

QString TPortableDeviceObject::AddNameExtension(const QString& Filename) const
{
    const QString ext = ObjectExtension();
    // Example: "IMG_1" with the format extension "jpg" gives "IMG_1.jpg". "IMG_1.png", or an
    // object with no known extension, keeps its name unchanged.
    if (ext.isEmpty() || !QFileInfo(Filename).suffix().isEmpty()) return Filename;
    return Filename + QLatin1Char('.') + ext;
}

TStatus TPortableDeviceObject::GetFileData(TFileData& FileData, bool GetStream) const
{
    // The write time also serves as the access time, and the creation time is left 0. Every object
    // that is not a file, otUnknown included, is reported as a directory and opens no stream.
    FileData.Reset();
    FileData.FileName = DisplayName();
    FileData.FullPath = Path();
    FileData.FileSize = Size();
    const TFileTime written = DateTimeToFileTime(LastWriteTime().toUTC());
    FileData.TimeStamps.Valid = true;
    FileData.TimeStamps.LastWriteTime = written;
    FileData.TimeStamps.LastAccessTime = written;
    FileData.TimeStamps.CreationTime = 0;
    if (ObjectType() != otFile) {
        FileData.FileAttr = faDirectory;
        return {};
    }
    FileData.FileAttr = faNormal;
    if (!GetStream) return {};
    // A failed open is returned as it is, and the size from the properties stays in FileSize.
    const TStatus opened = GetFileStream(FileData.StreamData);
    // The copy takes as many bytes as the size says: the stream's own size is the one its data keeps
    // to, where a missing or wrong size property would shorten the copy.
    qint64 streamSize = 0;
    if (opened && FileData.StreamData.FileStream->Size(streamSize) == 0) FileData.FileSize = streamSize;
    return opened;
}

TStatus TPortableDeviceObject::GetFileStream(TFileStreamData& StreamData) const
{
    // StreamData is reset first, so a failed open leaves it empty.
    StreamData = TFileStreamData();
    TResult<std::unique_ptr<IDeviceObjectStream>> stream = FContent->Connection().OpenStream(FObjectID);
    if (!stream) return stream.Error();
    // The device stream's buffer size is passed on for the copy engine to size its reads.
    StreamData.BufferSize = (*stream)->BufferSize();
    StreamData.FileStream = std::make_shared<TDeviceInputStream>(std::move(stream).Value());
    return {};
}

QString TPortableDeviceObject::LocalFilePath() const
{
    return FContent->Connection().LocalFilePath(FObjectID);
}

TStatus TPortableDeviceObject::CopyToFile(const QString& Filename) const
{
    TResult<std::unique_ptr<IDeviceObjectStream>> opened = FContent->Connection().OpenStream(FObjectID);
    CheckWpdResult(opened, u"TPortableDeviceObject.GetProperty:IPortableDeviceResources.GetStream"_s);
    std::unique_ptr<IDeviceObjectStream> stream = std::move(opened).Value();

    // The data lands under a temporary name and replaces the file only when all of it was read, so
    // a device that fails half-way never destroys an earlier copy.
    QSaveFile out(Filename);
    if (!out.open(QIODevice::WriteOnly))
        return TError{ErrAccessDenied, u"Cannot create \"%1\": %2"_s.arg(Filename, out.errorString())};
    // The buffer follows the stream's own buffer size, kept between 4096 bytes and 4 MiB. Example:
    // 256 gives 4096, and 8 MiB gives 4 MiB.
    QByteArray buffer(qBound(qsizetype(4096), qsizetype(stream->BufferSize()), qsizetype(4 << 20)),
                      Qt::Uninitialized);
    for (;;) {
        const TResult<qint64> n = stream->Read(buffer.data(), buffer.size());
        if (!n) {
            out.cancelWriting();
            return n.Error();
        }
        // A zero-byte read ends the copy. Unlike the engine's input stream above, no announced
        // size is checked here.
        if (*n == 0) break;
        if (out.write(buffer.constData(), *n) != *n) {
            out.cancelWriting();
            return TError{ErrDiskFull, u"Cannot write \"%1\": %2"_s.arg(Filename, out.errorString())};
        }
    }
    // commit moves the temporary file over Filename. Until it succeeds, the target keeps its
    // earlier content.
    if (!out.flush() || !out.commit())
        return TError{ErrDiskFull, u"Cannot write \"%1\": %2"_s.arg(Filename, out.errorString())};
    return {};
}

// ---------------------------------------------------------------------------------------------------
// TPortableDeviceContent

TPortableDeviceContent::TPortableDeviceContent(TPortableDevice* Device) : FDevice(Device) {}

TPortableDeviceContent::~TPortableDeviceContent() = default;

IDeviceConnection& TPortableDeviceContent::Connection() const
{
    // Every object of the content reaches the device through this one connection, owned by
    // TPortableDevice.
    return FDevice->Connection();
}

int TPortableDeviceContent::AddObject(const QString& ObjectID, int ParentIndex,
                                      std::optional<TDeviceObjectInfo>&& AInfo)
{
    // A negative or unknown ParentIndex makes a top object of level 0 with parent index -1.
    // Otherwise the level is one more than the parent's. The index is the list position, so a
    // parent always has a lower index than its children.
    TPortableDeviceObject* parent = GetObject(ParentIndex);
    auto object = std::make_unique<TPortableDeviceObject>(this, parent ? parent->Level() + 1 : 0,
                                                          parent ? parent->Index() : -1, ObjectID);
    if (AInfo) {
        // The listing brought the properties: nothing more to ask for this object.
        object->FInfo = std::move(*AInfo);
        object->FInfoKnown = true;
    }
    const int index = int(FObjectList.size());
    object->FIndex = index;
    FObjectList.push_back(std::move(object));
    // The callback sees the object before its parent lists it as a child.
    if (FFindCallback) FFindCallback(index, ObjectID);
    if (parent) parent->AddChild(index);
    return index;
}

bool TPortableDeviceContent::Refresh(const TFindObjects& CallBack)
{
    // Everything from an earlier read is dropped. Object pointers handed out before it no longer
    // point to live objects.
    FObjectList.clear();
    FIdIndex.clear();
    FFoldedIdIndex.clear();
    FFoldedIndexBuilt = false;
    FErrorObjects.Clear();
    FFindCallback = CallBack;
    // The back end may read ahead while the whole tree is read, and stops when the read ends.
    struct TReading
    {
        IDeviceConnection& Connection;
        // The destructor switches read-ahead off again however the loop is left, an exception
        // included.
        explicit TReading(IDeviceConnection& C) : Connection(C) { Connection.ReadingTree(true); }
        ~TReading() { Connection.ReadingTree(false); }
    } reading(Connection());

    // Depth first, each object before its children, children in the device's order; with a stack of
    // our own, so that however deep a device nests its folders, the read does not run out of stack.
    struct TPending
    {
        TDeviceChild Child;
        int Parent;
    };
    std::vector<TPending> pending;
    // The walk starts at the device object, which has no listed properties and parent -1.
    pending.push_back({TDeviceChild{DeviceObjectID, std::nullopt}, -1});
    bool result = true;
    // The storages as the listing finds them, when it brought every object's properties; otherwise
    // they are looked for at the first question.
    std::vector<int> roots;
    bool rootsListed = true;
    while (!pending.empty()) {
        TPending next = std::move(pending.back());
        pending.pop_back();
        const QString& id = next.Child.ID;
        const qsizetype known = FIdIndex.size();
        // operator[] adds a new ID with a default slot, so a size that has not changed means the
        // ID was there already. That slot keeps its first index.
        int& slot = FIdIndex[id];
        if (FIdIndex.size() == known) {
            // A device that lists an object twice, or below its own descendant, would make the read
            // endless; the object stays where it was found first.
            const TPortableDeviceObject* parent = GetObject(next.Parent);
            FErrorObjects.AddError(id, ErrDeviceCorrupt,
                                   u"The device lists this object a second time, below \"%1\""_s.arg(
                                       parent ? parent->ObjectID() : QString()));
            result = false;
            continue;
        }
        // The slot gets the index AddObject is about to give, since both equal the current list
        // size.
        slot = int(FObjectList.size());
        const bool listed = next.Child.Info.has_value();
        const int index = AddObject(id, next.Parent, std::move(next.Child.Info));
        if (!listed && next.Parent >= 0) // the device object itself is asked once, here
            rootsListed = false;
        else if (FObjectList.back()->ObjectType() == otRoot)
            roots.push_back(index);
        // A child the listing marks as a leaf is not asked for children.
        if (next.Child.Leaf) continue;
        TResult<QList<TDeviceChild>> children = Connection().EnumChildren(id);
        if (!children) {
            // An object whose children cannot be listed keeps no children and is recorded with its
            // error. The read goes on with the rest.
            FErrorObjects.AddError(id, children.Code(), children.Text());
            result = false;
            continue;
        }
        QList<TDeviceChild>& list = children.Value();
        // Room for this listing and what waits, grown by more than the hash's own doubling: each
        // growth hashes every ID again.
        const qsizetype need = FIdIndex.size() + qsizetype(pending.size()) + list.size();
        // Example: with 300 IDs known, 50 waiting and 700 new, need is 1050. If the capacity is
        // below that, room for 4200 is reserved.
        if (need > FIdIndex.capacity()) FIdIndex.reserve(need * 4);
        // Pushed in reverse so that the first child is popped, and added, first. Children with an
        // empty ID are left out.
        for (qsizetype i = list.size() - 1; i >= 0; --i)
            if (!list[i].ID.isEmpty()) pending.push_back({std::move(list[i]), index});
    }
    FFindCallback = nullptr;
    FFoldedIdIndex.clear(); // a look-up from the callback saw only part of the tree
    FFoldedIndexBuilt = false;
    FRoots = std::move(roots);
    // FRootsKnown stays true only when every object but the device came with its properties.
    // Otherwise Roots scans the list at its first call.
    FRootsKnown = rootsListed;
    return result;
}

TPortableDeviceObject* TPortableDeviceContent::FindNextObject(TObjectType ObjectType, int& Index) const
{
    // Index is both the start and the result. On a match it holds the match's index, so callers
    // step past it with ++. With no match it ends at ObjectCount and null is returned.
    if (Index < 0) Index = 0;
    for (; Index < ObjectCount(); ++Index)
        if (FObjectList[size_t(Index)]->ObjectType() == ObjectType) return FObjectList[size_t(Index)].get();
    return nullptr;
}

TPortableDeviceObject* TPortableDeviceContent::GetObject(int Index) const
{
    if (Index < 0 || Index >= ObjectCount()) return nullptr;
    return FObjectList[size_t(Index)].get();
}

TPortableDeviceObject* TPortableDeviceContent::GetObjectByID(const QString& ObjectID) const
{
    auto it = FIdIndex.constFind(ObjectID);
    // An exact ID is found through the index Refresh filled. The folded index is used only when
    // that fails.
    if (it != FIdIndex.constEnd()) return GetObject(*it);
    // Only a look-up whose letter case differs needs the folded IDs: made at the first such one.
    if (!FFoldedIndexBuilt) {
        // Of several objects whose IDs fold alike, the one with the lowest index is kept.
        FFoldedIdIndex.reserve(ObjectCount());
        for (int i = 0; i < ObjectCount(); ++i) {
            const QString folded = Folded(FObjectList[size_t(i)]->ObjectID());
            if (!FFoldedIdIndex.contains(folded)) FFoldedIdIndex.insert(folded, i);
        }
        FFoldedIndexBuilt = true;
    }
    auto folded = FFoldedIdIndex.constFind(Folded(ObjectID));
    return folded == FFoldedIdIndex.constEnd() ? nullptr : GetObject(*folded);
}

const std::vector<int>& TPortableDeviceContent::Roots() const
{
    if (!FRootsKnown) {
        FRoots.clear();
        // Storages are collected in list order. The scan asks each object for its type, which may
        // read its info.
        for (int i = 0; FindNextObject(otRoot, i); ++i)
            FRoots.push_back(i);
        FRootsKnown = true;
    }
    return FRoots;
}

TPortableDeviceObject* TPortableDeviceContent::GetRootObject(int Index) const
{
    const std::vector<int>& roots = Roots();
    return Index >= 0 && size_t(Index) < roots.size() ? GetObject(roots[size_t(Index)]) : nullptr;
}

TPortableDeviceObject* TPortableDeviceContent::DeviceObject() const
{
    // The first object of type otDevice in the list. An object whose info cannot be read is
    // skipped.
    int i = 0;
    return FindNextObject(otDevice, i);
}

int TPortableDeviceContent::FolderCount() const
{
    int n = 0;
    // Counts every folder of the tree, at any depth, in one scan of the list.
    for (int i = 0; FindNextObject(otFolder, i); ++i)
        ++n;
    return n;
}

int TPortableDeviceContent::RootCount() const
{
    return int(Roots().size());
}

namespace {

// Splits off the first component of a device path; an empty path, one that begins with a backslash
// or one that holds a colon gives an empty component.
QString SplitComponent(QString& Rest)
{
    // Example: "Phone\DCIM\a.jpg" gives "Phone" and leaves "DCIM\a.jpg". "C:\x" or "\x" gives an
    // empty component and clears Rest, which ends the caller's walk.
    if (Rest.isEmpty() || Rest.startsWith(QLatin1Char('\\')) || Rest.contains(QLatin1Char(':'))) {
        Rest.clear();
        return QString();
    }
    const qsizetype slash = Rest.indexOf(QLatin1Char('\\'));
    QString component = slash < 0 ? Rest : Rest.left(slash);
    Rest = slash < 0 ? QString() : Rest.mid(slash + 1);
    return component;
}

} // namespace

TPortableDeviceObject* TPortableDeviceContent::GetObjectByPath(const QString& Path) const
{
    QString rest = Path;
    const QString first = SplitComponent(rest);
    // An empty first component means no path, so null is returned without looking at the storages.
    if (first.isEmpty()) return nullptr;
    TPortableDeviceObject* found = nullptr;
    // A storage whose display name matches exactly wins. Otherwise the first one that matches
    // ignoring letter case is taken.
    for (int i : Roots()) {
        TPortableDeviceObject* o = GetObject(i);
        const QString name = o->DisplayName();
        if (name == first) {
            found = o;
            break;
        }
        if (!found && name.compare(first, Qt::CaseInsensitive) == 0) found = o;
    }
    // Each further component is looked up by object name (exact, then folded), then by display
    // name exactly, then by display name ignoring letter case. A component with no match makes the
    // result null.
    while (found && !rest.isEmpty()) {
        const QString component = SplitComponent(rest);
        TPortableDeviceObject* child = found->GetChildByName(component);
        // Path shows display names, which for a file is its original name and for a name the device
        // gave with a delimiter its cleaned form: those find their object too.
        if (!child) {
            for (int c = 0; c < found->ChildCount() && !child; ++c)
                if (found->GetChild(c)->DisplayName() == component) child = found->GetChild(c);
            for (int c = 0; c < found->ChildCount() && !child; ++c)
                if (found->GetChild(c)->DisplayName().compare(component, Qt::CaseInsensitive) == 0)
                    child = found->GetChild(c);
        }
        found = child;
    }
    return found;
}

int TPortableDeviceContent::GetObjectIndexByPath(const QString& Path) const
{
    const TPortableDeviceObject* o = GetObjectByPath(Path);
    // -1 when the path names no object, matching GetObject's handling of a negative index.
    return o ? o->Index() : -1;
}

// ---------------------------------------------------------------------------------------------------
// TPortableDevice

TPortableDevice::TPortableDevice(TPortableDeviceManager* Manager, const QString& DeviceID)
    : FDeviceManager(Manager), FDeviceID(DeviceID)
{
    // The connection is opened before the content and the device's own object exist. That object
    // stands apart from the content's list and serves the device-level properties read below.
    TResult<std::unique_ptr<IDeviceConnection>> opened = Manager->Backend().Open(DeviceID);
    CheckWpdResult(opened, u"TPortableDevice.Create:IPortableDevice.Open"_s);
    FConnection = std::move(opened).Value();
    FContent = std::make_unique<TPortableDeviceContent>(this);
    FDeviceObject = std::make_unique<TPortableDeviceObject>(FContent.get(), 0, 0, DeviceObjectID);
}

TPortableDevice::~TPortableDevice()
{
    // The objects and the content go first, then the connection is closed. A failed close is
    // ignored here, unlike in Close.
    FDeviceObject.reset();
    FContent.reset();
    if (FConnection) (void)FConnection->Close();
}

void TPortableDevice::Close()
{
    // Nothing to close when the constructor did not get as far as a connection.
    if (!FConnection) return;
    const TStatus closed = FConnection->Close();
    CheckWpdResult(closed, u"TPortableDevice.Destroy:pDevice.Close"_s);
}

QString TPortableDevice::DeviceName() const
{
    // The name comes from the back end by device ID, not from the device object's properties.
    const TResult<QString> r = FDeviceManager->Backend().DeviceFriendlyName(FDeviceID);
    CheckWpdResult(r, u"TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceFriendlyName"_s);
    return *r;
}

QString TPortableDevice::Manufacturer() const
{
    const TResult<QString> r = FDeviceManager->Backend().DeviceManufacturer(FDeviceID);
    CheckWpdResult(r, u"TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceManufacturer"_s);
    return *r;
}

QString TPortableDevice::Description() const
{
    const TResult<QString> r = FDeviceManager->Backend().DeviceDescription(FDeviceID);
    CheckWpdResult(r, u"TPortableDevice.GetDeviceName:IDeviceManager.GetDeviceDescription"_s);
    return *r;
}

QString TPortableDevice::StringProperty(TDeviceProperty Key) const
{
    // Read through the device's own object. A failed read or a value that is not text gives an
    // empty string.
    const TResult<QVariant> v = FDeviceObject->GetProperty(Key);
    return IsString(v) ? v->toString() : QString();
}

quint32 TPortableDevice::NumberProperty(TDeviceProperty Key) const
{
    const TResult<QVariant> v = FDeviceObject->GetProperty(Key);
    // Only an unsigned 32-bit value counts. A failed read or another type gives 0, which the name
    // tables read as their first entry.
    return v.Ok() && v->typeId() == QMetaType::UInt ? v->toUInt() : 0;
}

QString TPortableDevice::Firmware() const
{
    return StringProperty(TDeviceProperty::FirmwareVersion);
}

QString TPortableDevice::Model() const
{
    return StringProperty(TDeviceProperty::Model);
}

QString TPortableDevice::Protocol() const
{
    return StringProperty(TDeviceProperty::Protocol);
}

QString TPortableDevice::SerialNumber() const
{
    return StringProperty(TDeviceProperty::SerialNumber);
}

quint32 TPortableDevice::PowerSource() const
{
    return NumberProperty(TDeviceProperty::PowerSource);
}

quint32 TPortableDevice::PowerLevel() const
{
    return NumberProperty(TDeviceProperty::PowerLevel);
}

quint32 TPortableDevice::DeviceType() const
{
    return NumberProperty(TDeviceProperty::DeviceType);
}

QString TPortableDevice::PowerSourceAsString() const
{
    const quint32 n = PowerSource();
    // Example: 1 gives "External", and 2 or more gives an empty text.
    return n < std::size(PowerSourceNames) ? QString::fromLatin1(PowerSourceNames[n]) : QString();
}

QString TPortableDevice::DeviceTypeAsString() const
{
    const quint32 n = DeviceType();
    // Example: 3 gives "Phone", and 7 or more gives an empty text.
    return n < std::size(DeviceTypeNames) ? QString::fromLatin1(DeviceTypeNames[n]) : QString();
}

// ---------------------------------------------------------------------------------------------------
// TPortableDeviceManager

TPortableDeviceManager::TPortableDeviceManager(std::shared_ptr<IDeviceBackend> Backend)
    : FBackend(Backend ? std::move(Backend) : std::shared_ptr<IDeviceBackend>(CreateHostDeviceBackend()))
{
    // A missing back end is replaced by the host's own. The device list is read at once, so a new
    // manager starts with the current devices.
    Refresh();
}

TPortableDeviceManager::~TPortableDeviceManager()
{
    FCurrentDevice.reset();
}

void TPortableDeviceManager::Refresh()
{
    // The count is zeroed first. The look-ups by name and ID, which stop at FDeviceCount, find
    // nothing until a list has been read.
    FDeviceCount = 0;
    const TResult<QStringList> ids = FBackend->GetDevices();
    CheckWpdResult(ids, u"TPortableDeviceManager.Refresh:IDeviceManager.GetDevices: DeviceIDs"_s);
    FDeviceCount = int(ids->size());
    FDeviceList.Clear();
    for (const QString& id : *ids) {
        const TResult<QString> name = FBackend->DeviceFriendlyName(id);
        // A device whose friendly name cannot be read is listed under "<Unknown device>" instead
        // of being left out.
        FDeviceList.Add(id, TDeviceData{name.Ok() ? *name : UnknownDevice});
    }
}

TPortableDevice* TPortableDeviceManager::OpenDevice(int Index)
{
    // The previous device is closed first, even when Index is out of range, so a failed call
    // leaves no device open.
    FCurrentDevice.reset();
    if (Index < 0 || Index >= FDeviceList.Count()) return nullptr;
    FCurrentDevice = std::make_unique<TPortableDevice>(this, FDeviceList.Strings(Index));
    return FCurrentDevice.get();
}

TPortableDevice* TPortableDeviceManager::GetDevice(int Index)
{
    // Every call opens the device anew, closing whichever one was open.
    return OpenDevice(Index);
}

TPortableDevice* TPortableDeviceManager::GetDeviceByName(const QString& DeviceName)
{
    // The first device whose friendly name equals DeviceName, ignoring letter case, is opened.
    // With none, no device stays open.
    FCurrentDevice.reset();
    for (int i = 0; i < FDeviceCount && i < FDeviceList.Count(); ++i)
        if (FDeviceList.Objects(i).FriendlyName.compare(DeviceName, Qt::CaseInsensitive) == 0)
            return OpenDevice(i);
    return nullptr;
}

TPortableDevice* TPortableDeviceManager::GetDeviceByID(const QString& DeviceID)
{
    FCurrentDevice.reset();
    // IDs here may hold paths, where letter case tells two devices apart: an exact match first.
    const int count = qMin(FDeviceCount, FDeviceList.Count());
    for (int i = 0; i < count; ++i)
        if (FDeviceList.Strings(i) == DeviceID) return OpenDevice(i);
    for (int i = 0; i < count; ++i)
        if (FDeviceList.Strings(i).compare(DeviceID, Qt::CaseInsensitive) == 0) return OpenDevice(i);
    return nullptr;
}

// ---------------------------------------------------------------------------------------------------

QList<TNamedDeviceFolder> ReadDeviceFolders(const QString& SettingsFile)
{
    QList<TNamedDeviceFolder> folders;
    // Without a settings file there are no named folders.
    if (SettingsFile.isEmpty()) return folders;
    const auto ini = TUnicodeIniFile::CreateForRead(SettingsFile);
    const QString section = u"DeviceFolders"_s;
    const int count = ini->ReadInteger(section, u"Count"_s, 0);
    // Keys are numbered from 1 with at least two digits: Path01 to Path99, then Path100 and on up
    // to 999. A missing or empty path skips that number along with its name.
    for (int i = 1; i <= count && i <= 999; ++i) {
        const QString n = QString::number(i).rightJustified(2, QLatin1Char('0'));
        const QString path = ini->ReadString(section, u"Path"_s + n, QString());
        if (path.isEmpty()) continue;
        folders.append({ini->ReadString(section, u"Name"_s + n, QString()), path});
    }
    return folders;
}

std::shared_ptr<IDeviceBackend> CreateDeviceBackend(const QString& SettingsFile)
{
    TDeviceBackendOptions options;
    // The named folders from the settings file go to a new host back end. With no file, that list
    // is empty.
    options.NamedFolders = ReadDeviceFolders(SettingsFile);
    return std::shared_ptr<IDeviceBackend>(CreateHostDeviceBackend(options));
}

#pragma once
// Portable devices as OvMobile sees them: the list of connected devices, one opened device with its
// properties, and its content tree (storages, folders, files) with the data of each file as a source
// of the copy engine. The devices come from the platform's device back ends; nothing here knows
// which kind of device it talks to.
//
// Failures of the device calls raise EPortableDeviceError with the message
// "Error calling: " + the step + " : " + the system text; property reads fall back instead.

#include "base/Errors.h"
#include "copy/FileData.h"
#include "platform/PortableDevices.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>

#include <functional>
#include <memory>
#include <vector>

class EPortableDeviceError : public Exception
{
public:
    EPortableDeviceError(const QString& Message, int ErrorCode) : Exception(Message), FErrorCode(ErrorCode) {}
    int ErrorCode() const { return FErrorCode; }

private:
    int FErrorCode;
};

// The system text of a failure: its text and " (0x%.8x)" with the code, or "<Unknown error code>".
QString DeviceErrorText(const TError& Error);
// Raises EPortableDeviceError for a failed step.
[[noreturn]] void RaiseDeviceError(const TError& Error, const QString& Context);
template <typename T> void CheckWpdResult(const TResult<T>& Result, const QString& Context)
{
    if (!Result) RaiseDeviceError(Result.Error(), Context);
}

enum TObjectType
{
    otUnknown,
    otDevice,
    otRoot,
    otFolder,
    otFile,
};

enum TContentType
{
    ctUnknown,
    ctFunctionalObject,
    ctFolder,
    ctImage,
    ctDocument,
    ctContact,
    ctContactGroup,
    ctAudio,
    ctVideo,
    ctTelevision,
    ctPlayList,
    ctMixedContentAlbum,
    ctAudioAlbum,
    ctImageAlbum,
    ctVideoAlbum,
    ctMemo,
    ctEmail,
    ctAppointment,
    ctTask,
    ctProgram,
    ctGenericFile,
    ctCalendar,
    ctGenericMessage,
    ctNetworkAssociation,
    ctTypeCertificate,
    ctWirelessProfile,
    ctMediaCast,
    ctSection,
    ctUnspecified,
};
inline constexpr int ContentTypeCount = ctUnspecified + 1;

enum TObjectFormat
{
    ofUnknown,
    ofScript,
    ofExecutable,
    ofText,
    ofHtml,
    ofDigPrintOrder,
    ofAudioInterchange,
    ofWave,
    ofMp3,
    ofAvi,
    ofMpeg,
    ofAdvStream,
    ofExif,
    ofTiffEp,
    ofFlashPix,
    ofBmp,
    ofCamImg,
    ofGif,
    ofJpgInterchange,
    ofPtCloudData,
    ofPict,
    ofPng,
    ofTiff,
    ofTiffIt,
    ofJp2,
    ofJpX,
    ofWinImg,
    ofWma,
    ofWmv,
    ofWplPlaylist,
    ofM3uPlaylist,
    ofMplPlaylist,
    ofAsxPlaylist,
    ofPlsPlaylist,
    ofAbstractContactGroup,
    ofAbstractMediaCast,
    ofVCalendar,
    ofICalendar,
    ofAbstractContact,
    ofVCard2,
    ofVCard3,
    ofIcon,
    ofXml,
    ofAdvAudioCoding,
    ofAudible,
    ofFlac,
    ofOgg,
    ofMp4,
    ofM4a,
    ofMp2,
    ofMSWord,
    ofCompiledHtml,
    ofMSExel,
    ofMSPowerpoint,
    ofNetworkAssoc,
    ofX509Ceritficate,
    ofMSWfc,
    of3Gp,
    of3Gpa,
    ofPropsOnly,
};
inline constexpr int ObjectFormatCount = ofPropsOnly + 1;

enum TObjectProperty
{
    opCreationTime,
    opLastWriteTime,
    opSize,
};

QUuid ContentTypeGuid(TContentType Type);
TContentType ContentTypeOfGuid(const QUuid& Guid); // ctUnknown for a GUID not in the table
bool IsFileContentType(TContentType Type);
QUuid ObjectFormatGuid(TObjectFormat Format);
TObjectFormat ObjectFormatOfGuid(const QUuid& Guid); // ofUnknown for a GUID not in the table
QString ObjectFormatExtension(TObjectFormat Format); // without the dot; empty when it has none
QString ObjectTypeName(TObjectType Type);            // "device", "storage", "folder", "file", "unknown"

// A name from a device made fit to be one component of a path: path delimiters, NUL and control
// characters become "_", a lone surrogate U+FFFD, and a name longer than 255 bytes in UTF-8 is
// shortened, keeping its extension. Empty, "." and ".." stay as they are (the callers treat them as
// missing).
QString SafeDeviceName(const QString& Name);

// Called for each object as the tree is read: its index in the object list and its ID.
using TFindObjects = std::function<void(int Index, const QString& ObjectID)>;

// The objects whose children could not be read, with the failure.
class TErrorList
{
public:
    void AddError(const QString& ObjectId, int ErrorCode, const QString& Text = QString());
    int Count() const { return int(FEntries.size()); }
    bool IsEmpty() const { return FEntries.isEmpty(); }
    QString Strings(int Index) const { return FEntries.at(Index).ObjectId; }
    int GetErrorCode(int Index) const { return FEntries.at(Index).Error.Code; }
    const TError& GetError(int Index) const { return FEntries.at(Index).Error; }
    void Clear() { FEntries.clear(); }

private:
    struct TEntry
    {
        QString ObjectId;
        TError Error;
    };
    QList<TEntry> FEntries;
};

class TPortableDevice;
class TPortableDeviceContent;
class TPortableDeviceManager;

class TPortableDeviceObject
{
public:
    TPortableDeviceObject(TPortableDeviceContent* Content, int Level, int ParentIndex,
                          const QString& ObjectID);
    TPortableDeviceObject(const TPortableDeviceObject&) = delete;
    TPortableDeviceObject& operator=(const TPortableDeviceObject&) = delete;

    // One property of this object from the device; never raises.
    TResult<QVariant> GetProperty(Platform::TDeviceProperty Key) const;
    bool CanWriteProperty(TObjectProperty ObjectProperty) const;

    const QString& ObjectID() const { return FObjectID; }
    int Index() const { return FIndex; }
    int ParentIndex() const { return FParentIndex; }
    int Level() const { return FLevel; }
    QString ParentID() const;
    QString ObjectName() const;
    QString OriginalName() const;
    QUuid ContentGuid() const;
    TContentType ContentType() const;
    TObjectFormat ObjectFormat() const;
    TObjectType ObjectType() const;
    QString ObjectExtension() const;
    // The name to show and to store the object under; never empty, ".", ".." or with a delimiter.
    QString DisplayName() const;
    // Storage, folders and name, separated by backslashes, without the device's name.
    QString Path() const;
    qint64 Size() const;
    QDateTime CreationTime() const;  // local time as the device reports it; now when it does not
    QDateTime LastWriteTime() const; // local time as the device reports it; now when it does not
    int ChildCount() const { return int(FChildObjects.size()); }

    TPortableDeviceObject* GetChild(int Index) const;
    void AddChild(int Index);
    // The first child whose name equals Name: letter case counts first, then it is ignored.
    TPortableDeviceObject* GetChildByName(const QString& Name) const;
    TPortableDeviceObject* GetChildByOriginalName(const QString& Name) const;
    QString AddNameExtension(const QString& Filename) const;

    // The copy engine's description of this object, with its data stream when GetStream is set.
    [[nodiscard]] TStatus GetFileData(TFileData& FileData, bool GetStream) const;
    [[nodiscard]] TStatus GetFileStream(TFileStreamData& StreamData) const;
    // The file of this host that holds the data (a mounted device's file); empty when there is none.
    QString LocalFilePath() const;
    // Copies the object's data into Filename: written to a temporary file that replaces Filename
    // only when the whole copy succeeded. Raises when the data cannot be opened.
    [[nodiscard]] TStatus CopyToFile(const QString& Filename) const;

private:
    friend class TPortableDeviceContent;
    // The object's properties, asked for once in one call; a call that fails is made again next time.
    const Platform::TDeviceObjectInfo& Info() const;
    QDateTime DateProperty(const QDateTime& Value) const;
    QUuid FormatGuid() const;
    TPortableDeviceObject* FindChild(const QString& Name, bool Original) const;
    QString WalkPath() const;

    QString FObjectID;
    mutable Platform::TDeviceObjectInfo FInfo;
    mutable bool FInfoKnown = false;
    mutable QString FDisplayName; // made once the properties are known
    mutable signed char FObjectType = -1;
    TPortableDeviceContent* FContent;
    std::vector<int> FChildObjects;
    int FIndex = -1;
    int FParentIndex;
    int FLevel;
    // The children by name (the first of each) and by case-folded name, each made at the first
    // look-up that needs it; [0] by object name, [1] by original name.
    struct TNameIndex
    {
        QHash<QString, int> Exact;
        std::unique_ptr<QHash<QString, QList<int>>> Folded;
    };
    mutable std::unique_ptr<TNameIndex> FNameIndex[2];
    // The path once made through the objects each was found below (the usual case).
    mutable QString FPath;
    mutable bool FPathKnown = false;
};

class TPortableDeviceContent
{
public:
    explicit TPortableDeviceContent(TPortableDevice* Device);
    ~TPortableDeviceContent();
    TPortableDeviceContent(const TPortableDeviceContent&) = delete;
    TPortableDeviceContent& operator=(const TPortableDeviceContent&) = delete;

    // Reads the whole tree again; true when every object's children could be read.
    bool Refresh(const TFindObjects& CallBack = nullptr);
    TPortableDeviceObject* FindNextObject(TObjectType ObjectType, int& Index) const;
    TPortableDeviceObject* GetObject(int Index) const;
    // Letter case counts first, then it is ignored.
    TPortableDeviceObject* GetObjectByID(const QString& ObjectID) const;
    TPortableDeviceObject* GetRootObject(int Index) const;
    TPortableDeviceObject* GetObjectByPath(const QString& Path) const;
    int GetObjectIndexByPath(const QString& Path) const;

    const TErrorList& ErrorObjects() const { return FErrorObjects; }
    int ObjectCount() const { return int(FObjectList.size()); }
    TPortableDeviceObject* DeviceObject() const;
    int FolderCount() const;
    int RootCount() const;

    Platform::IDeviceConnection& Connection() const;
    TPortableDevice* Device() const { return FDevice; }

private:
    int AddObject(const QString& ObjectID, int ParentIndex,
                  std::optional<Platform::TDeviceObjectInfo>&& AInfo);
    const std::vector<int>& Roots() const;

    TPortableDevice* FDevice;
    std::vector<std::unique_ptr<TPortableDeviceObject>> FObjectList;
    QHash<QString, int> FIdIndex;               // first object of each ID
    mutable QHash<QString, int> FFoldedIdIndex; // first object of each case-folded ID
    mutable bool FFoldedIndexBuilt = false;
    mutable std::vector<int> FRoots; // the storages in list order, found at the first question
    mutable bool FRootsKnown = false;
    TFindObjects FFindCallback;
    TErrorList FErrorObjects;
};

class TPortableDevice
{
public:
    // Opens the device; raises when it cannot be opened.
    TPortableDevice(TPortableDeviceManager* Manager, const QString& DeviceID);
    // Closes the device; a failure to close a device that is gone already is ignored here (use
    // Close to see it).
    ~TPortableDevice();
    TPortableDevice(const TPortableDevice&) = delete;
    TPortableDevice& operator=(const TPortableDevice&) = delete;

    void Close(); // raises when the device reports a failure

    const QString& DeviceID() const { return FDeviceID; }
    TPortableDeviceContent* Content() const { return FContent.get(); }
    TPortableDeviceObject* DeviceObject() const { return FDeviceObject.get(); }
    QString DeviceName() const;   // raises
    QString Manufacturer() const; // raises
    QString Description() const;  // raises
    QString Firmware() const;
    QString Model() const;
    QString Protocol() const;
    QString SerialNumber() const;
    quint32 PowerSource() const;
    quint32 PowerLevel() const;
    quint32 DeviceType() const;
    QString PowerSourceAsString() const;
    QString DeviceTypeAsString() const;

    Platform::IDeviceConnection& Connection() const { return *FConnection; }

private:
    QString StringProperty(Platform::TDeviceProperty Key) const;
    quint32 NumberProperty(Platform::TDeviceProperty Key) const;

    TPortableDeviceManager* FDeviceManager;
    QString FDeviceID;
    std::unique_ptr<Platform::IDeviceConnection> FConnection;
    std::unique_ptr<TPortableDeviceContent> FContent;
    std::unique_ptr<TPortableDeviceObject> FDeviceObject;
};

struct TDeviceData
{
    QString FriendlyName;
};

// One entry per connected device: the device ID with its data.
class TDeviceList
{
public:
    int Count() const { return int(FEntries.size()); }
    const QString& Strings(int Index) const { return FEntries.at(Index).first; }
    const TDeviceData& Objects(int Index) const { return FEntries.at(Index).second; }
    void Add(const QString& DeviceID, const TDeviceData& Data) { FEntries.append({DeviceID, Data}); }
    void Clear() { FEntries.clear(); }

private:
    QList<std::pair<QString, TDeviceData>> FEntries;
};

class TPortableDeviceManager
{
public:
    // Lists the devices of Backend (the host's devices when none is given); raises when the list
    // cannot be read.
    explicit TPortableDeviceManager(std::shared_ptr<Platform::IDeviceBackend> Backend = nullptr);
    ~TPortableDeviceManager();
    TPortableDeviceManager(const TPortableDeviceManager&) = delete;
    TPortableDeviceManager& operator=(const TPortableDeviceManager&) = delete;

    void Refresh();
    // Each closes the current device first; none when nothing fits. Raises when the open fails.
    TPortableDevice* GetDevice(int Index);
    TPortableDevice* GetDeviceByName(const QString& DeviceName);
    TPortableDevice* GetDeviceByID(const QString& DeviceID);

    int DeviceCount() const { return FDeviceCount; }
    TPortableDevice* SelectedDevice() const { return FCurrentDevice.get(); }
    const TDeviceList& DeviceList() const { return FDeviceList; }
    Platform::IDeviceBackend& Backend() const { return *FBackend; }

private:
    TPortableDevice* OpenDevice(int Index);

    std::shared_ptr<Platform::IDeviceBackend> FBackend;
    int FDeviceCount = 0;
    TDeviceList FDeviceList;
    std::unique_ptr<TPortableDevice> FCurrentDevice;
};

// The folders the user names as devices: in OvMobile's settings file, section "DeviceFolders",
// "Count" and for each n from 1 "Name<n>" (the device name; the folder's name when empty) and
// "Path<n>" (the folder), n with two digits ("Name01", "Path01").
QList<Platform::TNamedDeviceFolder> ReadDeviceFolders(const QString& SettingsFile);
// The host's devices with the folders named in that settings file.
std::shared_ptr<Platform::IDeviceBackend> CreateDeviceBackend(const QString& SettingsFile);

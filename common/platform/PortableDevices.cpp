// Device GUIDs, the format table, the combined device list and the name conversion: the parts of the
// device layer that are the same on every host.

#include "PortableDevices.h"

#include <QHash>

#include <algorithm>
#include <cerrno>

using namespace Qt::StringLiterals;

namespace Platform {

// The device error codes are errno values, so they share one numbering with the file errors that
// the same results carry.
const int ErrDeviceBusy = EBUSY;
const int ErrDeviceGone = ENODEV;
const int ErrDeviceIo = EIO;
const int ErrDeviceCorrupt = EBADMSG;

namespace DeviceGuids {

const QUuid ContentAll(0x80E170D2, 0x1055, 0x4A3E, 0xB9, 0x52, 0x82, 0xCC, 0x4F, 0x8A, 0x86, 0x89);
const QUuid ContentFunctionalObject(0x99ED0160, 0x17FF, 0x4C44, 0x9D, 0x98, 0x1D, 0x7A, 0x6F, 0x94, 0x19,
                                    0x21);
const QUuid ContentFolder(0x27E2E392, 0xA111, 0x48E0, 0xAB, 0x0C, 0xE1, 0x77, 0x05, 0xA0, 0x5F, 0x85);
const QUuid ContentImage(0xEF2107D5, 0xA52A, 0x4243, 0xA2, 0x6B, 0x62, 0xD4, 0x17, 0x6D, 0x76, 0x03);
const QUuid ContentDocument(0x680ADF52, 0x950A, 0x4041, 0x9B, 0x41, 0x65, 0xE3, 0x93, 0x64, 0x81, 0x55);
const QUuid ContentContact(0xEABA8313, 0x4525, 0x4707, 0x9F, 0x0E, 0x87, 0xC6, 0x80, 0x8E, 0x94, 0x35);
const QUuid ContentContactGroup(0x346B8932, 0x4C36, 0x40D8, 0x94, 0x15, 0x18, 0x28, 0x29, 0x1F, 0x9D, 0xE9);
const QUuid ContentAudio(0x4AD2C85E, 0x5E2D, 0x45E5, 0x88, 0x64, 0x4F, 0x22, 0x9E, 0x3C, 0x6C, 0xF0);
const QUuid ContentVideo(0x9261B03C, 0x3D78, 0x4519, 0x85, 0xE3, 0x02, 0xC5, 0xE1, 0xF5, 0x0B, 0xB9);
const QUuid ContentTelevision(0x60A169CF, 0xF2AE, 0x4E21, 0x93, 0x75, 0x96, 0x77, 0xF1, 0x1C, 0x1C, 0x6E);
const QUuid ContentPlaylist(0x1A33F7E4, 0xAF13, 0x48F5, 0x99, 0x4E, 0x77, 0x36, 0x9D, 0xFE, 0x04, 0xA3);
const QUuid ContentMixedContentAlbum(0x00F0C3AC, 0xA593, 0x49AC, 0x92, 0x19, 0x24, 0xAB, 0xCA, 0x5A, 0x25,
                                     0x63);
const QUuid ContentAudioAlbum(0xAA18737E, 0x5009, 0x48FA, 0xAE, 0x21, 0x85, 0xF2, 0x43, 0x83, 0xB4, 0xE6);
const QUuid ContentImageAlbum(0x75793148, 0x15F5, 0x4A30, 0xA8, 0x13, 0x54, 0xED, 0x8A, 0x37, 0xE2, 0x26);
const QUuid ContentVideoAlbum(0x012B0DB7, 0xD4C1, 0x45D6, 0xB0, 0x81, 0x94, 0xB8, 0x77, 0x79, 0x61, 0x4F);
const QUuid ContentMemo(0x9CD20ECF, 0x3B50, 0x414F, 0xA6, 0x41, 0xE4, 0x73, 0xFE, 0xE4, 0x57, 0x51);
const QUuid ContentEmail(0x8038044A, 0x7E51, 0x4F8F, 0x88, 0x3D, 0x1D, 0x06, 0x23, 0xD1, 0x45, 0x33);
const QUuid ContentAppointment(0x0FED060E, 0x8793, 0x4B1E, 0x90, 0xC9, 0x48, 0xAC, 0x38, 0x9A, 0xC6, 0x31);
const QUuid ContentTask(0x63252F2C, 0x887F, 0x4CB6, 0xB1, 0xAC, 0xD2, 0x98, 0x55, 0xDC, 0xEF, 0x6C);
const QUuid ContentProgram(0xD269F96A, 0x247C, 0x4BFF, 0x98, 0xFB, 0x97, 0xF3, 0xC4, 0x92, 0x20, 0xE6);
const QUuid ContentGenericFile(0x0085E0A6, 0x8D34, 0x45D7, 0xBC, 0x5C, 0x44, 0x7E, 0x59, 0xC7, 0x3D, 0x48);
const QUuid ContentCalendar(0xA1FD5967, 0x6023, 0x49A0, 0x9D, 0xF1, 0xF8, 0x06, 0x0B, 0xE7, 0x51, 0xB0);
const QUuid ContentGenericMessage(0xE80EAAF8, 0xB2DB, 0x4133, 0xB6, 0x7E, 0x1B, 0xEF, 0x4B, 0x4A, 0x6E, 0x5F);
const QUuid ContentNetworkAssociation(0x031DA7EE, 0x18C8, 0x4205, 0x84, 0x7E, 0x89, 0xA1, 0x12, 0x61, 0xD0,
                                      0xF3);
const QUuid ContentCertificate(0xDC3876E8, 0xA948, 0x4060, 0x90, 0x50, 0xCB, 0xD7, 0x7E, 0x8A, 0x3D, 0x87);
const QUuid ContentWirelessProfile(0x0BAC070A, 0x9F5F, 0x4DA4, 0xA8, 0xF6, 0x3D, 0xE4, 0x4D, 0x68, 0xFD,
                                   0x6C);
const QUuid ContentMediaCast(0x5E88B3CC, 0x3E65, 0x4E62, 0xBF, 0xFF, 0x22, 0x94, 0x95, 0x25, 0x3A, 0xB0);
const QUuid ContentSection(0x821089F5, 0x1D91, 0x4DC9, 0xBE, 0x3C, 0xBB, 0xB1, 0xB3, 0x5B, 0x18, 0xCE);
const QUuid ContentUnspecified(0x28D8D31E, 0x249C, 0x454E, 0xAA, 0xBC, 0x34, 0x88, 0x31, 0x68, 0xE6, 0x34);

QUuid FormatFromCode(std::uint16_t Code)
{
    // The code fills the top 16 bits of data1 and the rest is fixed, e.g. code 0x3001 gives data1
    // 0x30010000; ContentTypeForFormat reads the code back from those bits.
    return QUuid(std::uint32_t(Code) << 16, 0xAE6C, 0x4804, 0x98, 0xBA, 0xC5, 0x7B, 0x46, 0x96, 0x5F, 0xE7);
}

const QUuid FormatIcon(0x077232ED, 0x102C, 0x4638, 0x9C, 0x22, 0x83, 0xF1, 0x42, 0xBF, 0xC8, 0x22);
const QUuid FormatM4a(0x30ABA7AC, 0x6FFD, 0x4C23, 0xA3, 0x59, 0x3E, 0x9B, 0x52, 0xF3, 0xF1, 0xC8);
// Unlike FormatIcon and FormatM4a, this one is built from a code; ContentTypeForFormat tests for
// it before its switch, which has no case for 0xB985.
const QUuid Format3g2 = FormatFromCode(0xB985);

} // namespace DeviceGuids

namespace {

using namespace DeviceGuids;

// The suite's order of formats: GUID (from the MTP format code, or a named one) and extension.
const TDeviceFormat* FormatTable()
{
    // The rows are built once, on the first call. The array holds exactly DeviceFormatCount
    // entries. Their order is the index that DeviceFormat takes, and it decides which format
    // FormatForFileName picks for an extension listed twice.
    const auto FromCode = FormatFromCode; // a shorter name, so that the table keeps its rows
    // clang-format off
    static const TDeviceFormat rows[DeviceFormatCount] = {
        {FromCode(0x3000), ""},        {FromCode(0x3002), "txt"},     {FromCode(0x3003), ""},
        {FromCode(0x3004), "txt"},     {FromCode(0x3005), "html"},    {FromCode(0x3006), "dpof"},
        {FromCode(0x3007), "aiff"},    {FromCode(0x3008), "wav"},     {FromCode(0x3009), "mp3"},
        {FromCode(0x300A), "avi"},     {FromCode(0x300B), "mpeg"},    {FromCode(0x300C), "asf"},
        {FromCode(0x3801), "jpg"},     {FromCode(0x3802), "tiffep"},  {FromCode(0x3803), "flashpix"},
        {FromCode(0x3804), "bmp"},     {FromCode(0x3805), "ciff"},    {FromCode(0x3807), "gif"},
        {FromCode(0x3808), "jfif"},    {FromCode(0x3809), "pcd"},     {FromCode(0x380A), "pict"},
        {FromCode(0x380B), "png"},     {FromCode(0x380D), "tiff"},    {FromCode(0x380E), "tiffit"},
        {FromCode(0x380F), "jp2"},     {FromCode(0x3810), "jpx"},     {FromCode(0xB881), "wim"},
        {FromCode(0xB901), "wma"},     {FromCode(0xB981), "wmv"},     {FromCode(0xBA10), "wpl"},
        {FromCode(0xBA11), "m3u"},     {FromCode(0xBA12), "mpl"},     {FromCode(0xBA13), "asx"},
        {FromCode(0xBA14), "pls"},     {FromCode(0xBA06), ""},        {FromCode(0xBA0B), ""},
        {FromCode(0xBE02), "vcs"},     {FromCode(0xBE03), "ics"},     {FromCode(0xBB81), ""},
        {FromCode(0xBB82), "vcf"},     {FromCode(0xBB83), "vcf"},     {FormatIcon, "ico"},
        {FromCode(0xBA82), "xml"},     {FromCode(0xB903), "aac"},     {FromCode(0xB904), "aax"},
        {FromCode(0xB906), "flac"},    {FromCode(0xB902), "ogg"},     {FromCode(0xB982), "mp4"},
        {FormatM4a, "m4a"},            {FromCode(0xB983), "mp2"},     {FromCode(0xBA83), "doc"},
        {FromCode(0xBA84), "chm"},     {FromCode(0xBA85), "xls"},     {FromCode(0xBA86), "pps"},
        {FromCode(0xB102), ""},        {FromCode(0xB103), "x509"},    {FromCode(0xB104), "wfc"},
        {FromCode(0xB984), "3gp"},     {Format3g2, "gpa"},            {FromCode(0x3001), ""},
    };
    // clang-format on
    return rows;
}

// Extensions a device's own format table does not name but that a phone or camera holds every day.
struct TExtraExtension
{
    const char* Extension;
    const char* Of; // the extension of the format it counts as
};
// Each Of must be an extension the table holds, since an alias takes whatever format the lookup
// map already has for it: 3g2 resolves through gpa to Format3g2, and docx through doc.
const TExtraExtension ExtraExtensions[] = {
    {"jpeg", "jpg"}, {"htm", "html"}, {"tif", "tiff"},  {"mpg", "mpeg"}, {"m4v", "mp4"},  {"mov", "mp4"},
    {"3g2", "gpa"},  {"aif", "aiff"}, {"oga", "ogg"},   {"opus", "ogg"}, {"docx", "doc"}, {"xlsx", "xls"},
    {"ppt", "pps"},  {"pptx", "pps"}, {"vcard", "vcf"}, {"ical", "ics"},
};

} // namespace

TResult<TDeviceObjectInfo> IDeviceConnection::GetObjectInfo(const QString& ObjectID)
{
    // Asks GetProperty once per field; a failed request, whatever its code, becomes an invalid
    // QVariant that MakeObjectInfo leaves empty, so this version itself always returns success.
    return MakeObjectInfo([&](TDeviceProperty Key) {
        const TResult<QVariant> v = GetProperty(ObjectID, Key);
        return v.Ok() ? *v : QVariant();
    });
}

TResult<QList<TDeviceChild>> IDeviceConnection::EnumChildren(const QString& ObjectID)
{
    // A failed listing passes its error on unchanged; otherwise each ID becomes a child with no
    // info and Leaf false, so callers still ask for each object's properties.
    TResult<QStringList> ids = EnumObjects(ObjectID);
    if (!ids) return ids.Error();
    QList<TDeviceChild> children;
    children.reserve(ids->size());
    for (const QString& id : *ids)
        children.append({id, std::nullopt});
    return children;
}

const TDeviceFormat& DeviceFormat(int Index)
{
    // The index is not checked; it must lie in 0..DeviceFormatCount-1.
    return FormatTable()[Index];
}

QUuid FormatForFileName(const QString& FileName)
{
    // Extension (lower case) to format: the first format of the table with it, and the extra names.
    static const QHash<QString, QUuid> byExtension = [] {
        // The map is built once. The first row with an extension wins, so txt maps to
        // FormatFromCode(0x3002) and vcf to FormatFromCode(0xBB82); rows with an empty extension
        // are skipped.
        QHash<QString, QUuid> map;
        for (int i = 0; i < DeviceFormatCount; ++i) {
            const TDeviceFormat& f = FormatTable()[i];
            if (*f.Extension && !map.contains(QLatin1String(f.Extension)))
                map.insert(QLatin1String(f.Extension), f.Guid);
        }
        // The aliases go in after the table and are looked up through the map just filled.
        for (const TExtraExtension& e : ExtraExtensions)
            map.insert(QLatin1String(e.Extension), map.value(QLatin1String(e.Of)));
        return map;
    }();
    const qsizetype dot = FileName.lastIndexOf(QLatin1Char('.'));
    // No dot, only a leading dot (".profile" has dot 0), a trailing dot, or an extension of 12 or
    // more characters gives the fallback FormatFromCode(0x3000). Example: "a.jpg" has dot 1 and
    // size 5, and 5-1=4, so it is looked up.
    if (dot <= 0 || dot == FileName.size() - 1 || FileName.size() - dot > 12) return FormatFromCode(0x3000);
    // The files of a folder mostly share their extension: the last answer is asked for again.
    thread_local QString lastExtension;
    // The one-entry cache is per thread, so threads share no state. It keys on the extension as
    // written while the lookup uses lower case, so switching between JPG and jpg only costs a
    // lookup each time.
    thread_local QUuid lastFormat;
    const QStringView extension = QStringView(FileName).mid(dot + 1);
    // The extension is never empty here, so the null QString the cache starts with never matches.
    if (extension == lastExtension) return lastFormat;
    lastFormat = byExtension.value(extension.toString().toLower(), FormatFromCode(0x3000));
    lastExtension = extension.toString();
    return lastFormat;
}

QUuid ContentTypeForFormat(const QUuid& Format)
{
    // These named formats are checked first: FormatM4a and FormatIcon are not built from a code,
    // and Format3g2 is, but its code has no case below.
    if (Format == FormatM4a || Format == Format3g2) return ContentAudio;
    if (Format == FormatIcon) return ContentImage;
    // The code comes from the top 16 bits of data1, and the whole GUID is then compared with the
    // one rebuilt from it, so any GUID not made by FormatFromCode gives the generic-file type.
    // Example: FormatFromCode(0x380B) yields 0x380B, matches, and reaches the range test of the
    // default branch, giving ContentImage.
    const std::uint16_t code = std::uint16_t(Format.data1 >> 16);
    if (Format != FormatFromCode(code)) return ContentGenericFile;
    switch (code) {
    case 0x3001:
        return ContentFolder;
    case 0x3002:
    case 0x3003:
        return ContentProgram;
    case 0x3004:
    case 0x3005:
    case 0xBA82:
    case 0xBA83:
    case 0xBA84:
    case 0xBA85:
    case 0xBA86:
        return ContentDocument;
    case 0x3007:
    case 0x3008:
    case 0x3009:
    case 0xB901:
    case 0xB902:
    case 0xB903:
    case 0xB904:
    case 0xB906:
    case 0xB983:
        return ContentAudio;
    case 0x300A:
    case 0x300B:
    case 0x300C:
    case 0xB981:
    case 0xB982:
    case 0xB984:
        return ContentVideo;
    case 0xBA10:
    case 0xBA11:
    case 0xBA12:
    case 0xBA13:
    case 0xBA14:
        return ContentPlaylist;
    case 0xBA06:
        return ContentContactGroup;
    case 0xBA0B:
        return ContentMediaCast;
    case 0xBE02:
    case 0xBE03:
        return ContentCalendar;
    case 0xBB81:
    case 0xBB82:
    case 0xBB83:
        return ContentContact;
    case 0xB102:
        return ContentNetworkAssociation;
    case 0xB103:
        return ContentCertificate;
    case 0xB104:
        return ContentWirelessProfile;
    default:
        // Codes 0x3800 to 0x38FF are images; the fallback code 0x3000 also lands in this branch
        // and gives the generic-file type.
        if (code >= 0x3800 && code <= 0x38FF) return ContentImage;
        if (code == 0xB881) return ContentImage;
        return ContentGenericFile;
    }
}

namespace {

// The device lists of several back ends as one; a device ID names its back end by its index.
class TCombinedBackend : public IDeviceBackend
{
public:
    // Owns the back ends; FOwner holds raw pointers into them, which stay valid as long as this
    // object lives.
    explicit TCombinedBackend(std::vector<std::unique_ptr<IDeviceBackend>> Backends)
        : FBackends(std::move(Backends))
    {
    }

    TResult<QStringList> GetDevices() override
    {
        QStringList all;
        QStringList failures;
        int code = 0;
        // FOwner is rebuilt from scratch on every listing, so a device that has gone is no longer
        // routed and its ID then gets NotFound.
        FOwner.clear();
        for (auto& b : FBackends) {
            TResult<QStringList> ids = b->GetDevices();
            if (!ids) {
                // One kind failing leaves the others usable; the failure counts only when nothing
                // else was found.
                code = ids.Code();
                failures.append(ids.Text());
                continue;
            }
            for (const QString& id : *ids) {
                all.append(id);
                FOwner.insert(id, b.get());
            }
        }
        // Only the code of the last failing back end is kept, while all their texts are joined
        // with "; ". Example: MTP fails and the mount back end lists nothing, which gives an
        // error; had the mount back end listed one device, that list would be returned and the
        // failure dropped. When every back end succeeds with nothing, the result is an empty
        // success.
        if (all.isEmpty() && code) return TError{code, failures.join(u"; "_s)};
        return all;
    }
    TResult<QString> DeviceFriendlyName(const QString& DeviceID) override
    {
        // Each per-device call goes to the back end that listed the ID in the latest GetDevices;
        // an unknown ID gives ErrDeviceGone.
        IDeviceBackend* b = Owner(DeviceID);
        return b ? b->DeviceFriendlyName(DeviceID) : NotFound(DeviceID);
    }
    TResult<QString> DeviceManufacturer(const QString& DeviceID) override
    {
        IDeviceBackend* b = Owner(DeviceID);
        return b ? b->DeviceManufacturer(DeviceID) : NotFound(DeviceID);
    }
    TResult<QString> DeviceDescription(const QString& DeviceID) override
    {
        IDeviceBackend* b = Owner(DeviceID);
        return b ? b->DeviceDescription(DeviceID) : NotFound(DeviceID);
    }
    TResult<std::unique_ptr<IDeviceConnection>> Open(const QString& DeviceID) override
    {
        IDeviceBackend* b = Owner(DeviceID);
        if (!b) return NotFound(DeviceID);
        return b->Open(DeviceID);
    }

private:
    IDeviceBackend* Owner(const QString& DeviceID)
    {
        // Lists the devices first when nothing is known yet, so a caller may use a device ID
        // without calling GetDevices; while no device is found, each call lists again.
        if (FOwner.isEmpty()) (void)GetDevices();
        return FOwner.value(DeviceID, nullptr);
    }
    static TError NotFound(const QString& DeviceID)
    {
        return {ErrDeviceGone, u"The device \"%1\" is not connected"_s.arg(DeviceID)};
    }

    std::vector<std::unique_ptr<IDeviceBackend>> FBackends;
    QHash<QString, IDeviceBackend*> FOwner;
};

} // namespace

std::unique_ptr<IDeviceBackend> CreateCombinedBackend(std::vector<std::unique_ptr<IDeviceBackend>> Backends)
{
    // The given order is kept: GetDevices lists the devices of the first back end first.
    return std::make_unique<TCombinedBackend>(std::move(Backends));
}

std::unique_ptr<IDeviceBackend> CreateHostDeviceBackend(const TDeviceBackendOptions& Options)
{
    std::vector<std::unique_ptr<IDeviceBackend>> all;
    // MTP devices come before the mounted ones in the combined list; the mount back end is always
    // added.
    if (Options.Mtp) all.push_back(CreateMtpBackend());
    all.push_back(CreateMountBackend(Options));
    return CreateCombinedBackend(std::move(all));
}

// Uses the same mapping as DecodeFileName: valid UTF-8 sequences become their code points and
// every other byte b becomes U+DC00+b. Example: 61 FF 62 gives a, U+DCFF, b.
QString DecodeFileNameBytes(const QByteArray& Name)
{
    // Most names are ASCII.
    if (std::all_of(Name.cbegin(), Name.cend(), [](char c) { return (unsigned char)c < 0x80; }))
        return QString::fromLatin1(Name);
    QString out;
    out.reserve(Name.size());
    const auto* p = reinterpret_cast<const unsigned char*>(Name.constData());
    const qsizetype n = Name.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            out.append(QLatin1Char(char(c)));
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0, min = 0;
        // A continuation byte, or a lead byte from F8 to FF, leaves len at 0 and is escaped below.
        if ((c & 0xE0) == 0xC0)
            len = 2, cp = c & 0x1F, min = 0x80;
        else if ((c & 0xF0) == 0xE0)
            len = 3, cp = c & 0x0F, min = 0x800;
        else if ((c & 0xF8) == 0xF0)
            len = 4, cp = c & 0x07, min = 0x10000;
        // A sequence cut off by the end of the name fails here, so a final C3 becomes U+DCC3.
        bool ok = len > 0 && i + len <= n;
        for (int k = 1; ok && k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                ok = false;
            else
                cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values above U+10FFFF are not UTF-8 either.
        if (ok && (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))) ok = false;
        if (!ok) {
            // Only the first byte is escaped and decoding resumes after it, so C0 80 gives U+DCC0
            // then U+DC80; c is at least 0x80 here, so the result lies in U+DC80..U+DCFF.
            out.append(QChar(char16_t(0xDC00 + c)));
            ++i;
            continue;
        }
        // Code points from U+10000 up take a surrogate pair, e.g. F0 9F 98 80 becomes U+D83D
        // U+DE00.
        if (cp >= 0x10000) {
            out.append(QChar(QChar::highSurrogate(cp)));
            out.append(QChar(QChar::lowSurrogate(cp)));
        } else {
            out.append(QChar(char16_t(cp)));
        }
        i += len;
    }
    return out;
}

// Reverses DecodeFileNameBytes, so decoded bytes come back unchanged. The other direction is not
// exact: U+DCC3 U+DCA9 encodes to C3 A9, which decodes as é.
QByteArray EncodeFileNameBytes(const QString& Name)
{
    QByteArray out;
    out.reserve(Name.size());
    const qsizetype n = Name.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = Name.at(i).unicode();
        // This test comes before the surrogate handling, since these characters are low surrogates
        // and would otherwise become U+FFFD.
        if (c >= 0xDC80 && c <= 0xDCFF) { // an escaped byte
            out.append(char(c - 0xDC00));
            continue;
        }
        char32_t cp = c;
        // A high surrogate with its low partner joins into one code point; any other surrogate
        // outside the escape range is written as U+FFFD (EF BF BD).
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(Name.at(i + 1).unicode()))
            cp = QChar::surrogateToUcs4(c, Name.at(++i).unicode());
        else if (QChar::isSurrogate(c))
            cp = 0xFFFD;
        // The UTF-8 writing is the same as AppendUtf8's.
        if (cp < 0x80) {
            out.append(char(cp));
        } else if (cp < 0x800) {
            out.append(char(0xC0 | (cp >> 6)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.append(char(0xE0 | (cp >> 12)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        } else {
            out.append(char(0xF0 | (cp >> 18)));
            out.append(char(0x80 | ((cp >> 12) & 0x3F)));
            out.append(char(0x80 | ((cp >> 6) & 0x3F)));
            out.append(char(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

} // namespace Platform

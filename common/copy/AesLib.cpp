#include "AesLib.h"

#include "DeviceIo.h"
#include "ManualResetEvent.h"

#include "base/CodePages.h"
#include "base/Errors.h"

#include <QStringDecoder>
#include <QtEndian>

// The key derivation runs SHA-1's block function directly (see THmacSha1Key); the library marks
// that interface as deprecated, not as going away.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr int BlockSize = 16;
// Counter blocks encrypted with one library call: large enough for the cipher's parallel path.
constexpr int BulkBlocks = 256;

// A failure inside the cipher library; the stream operations turn it into orError.
class ECryptError : public Exception
{
public:
    using Exception::Exception;
};

// Data ^= Stream over Bytes, a multiple of 8, a word at a time.
void XorWords(unsigned char* Data, const unsigned char* Stream, qint64 Bytes)
{
    for (qint64 i = 0; i < Bytes; i += 8) {
        quint64 d, k;
        std::memcpy(&d, Data + i, 8);
        std::memcpy(&k, Stream + i, 8);
        d ^= k;
        std::memcpy(Data + i, &d, 8);
    }
}

// Wipes a byte array's contents before it is freed.
struct TWipe
{
    QByteArray& Data;
    ~TWipe()
    {
        if (!Data.isEmpty()) OPENSSL_cleanse(Data.data(), size_t(Data.size()));
    }
};

} // namespace

struct TFCryptContext
{
    EVP_MAC* MacAlgorithm = nullptr;
    EVP_CIPHER_CTX* Aes = nullptr;
    EVP_MAC_CTX* Mac = nullptr;
    quint64 Counter = 0; // the low 8 bytes of the counter block, little-endian; the rest stays zero
    unsigned char KeyStream[BlockSize] = {};
    int Pos = BlockSize; // next unused byte of KeyStream
    unsigned char Scratch[BulkBlocks * BlockSize] = {};

    TFCryptContext() : MacAlgorithm(EVP_MAC_fetch(nullptr, "HMAC", nullptr)) {}
    ~TFCryptContext()
    {
        Reset();
        EVP_MAC_free(MacAlgorithm);
    }
    void Reset()
    {
        EVP_CIPHER_CTX_free(Aes); // both free functions wipe the key schedules
        EVP_MAC_CTX_free(Mac);
        Aes = nullptr;
        Mac = nullptr;
        Counter = 0;
        Pos = BlockSize;
        OPENSSL_cleanse(KeyStream, sizeof KeyStream);
        OPENSSL_cleanse(Scratch, sizeof Scratch);
    }
    // Fills Count counter blocks into Scratch, incrementing before each, and encrypts them in place.
    void NextKeyStream(int Count)
    {
        for (int i = 0; i < Count; ++i) {
            quint64 c = ++Counter;
            unsigned char* block = Scratch + i * BlockSize;
            for (int b = 0; b < 8; ++b, c >>= 8)
                block[b] = static_cast<unsigned char>(c);
            std::memset(block + 8, 0, 8);
        }
        int outLen = 0;
        if (EVP_EncryptUpdate(Aes, Scratch, &outLen, Scratch, Count * BlockSize) != 1 ||
            outLen != Count * BlockSize)
            throw ECryptError(QStringLiteral("AES block encryption failed"));
    }
    void Mac_(const unsigned char* Data, qint64 Length)
    {
        if (Length > 0 && EVP_MAC_update(Mac, Data, size_t(Length)) != 1)
            throw ECryptError(QStringLiteral("HMAC-SHA1 failed"));
    }
};

int AesKeyLength(int KeyMode)
{
    return KeyMode >= 1 && KeyMode <= 3 ? 8 + 8 * KeyMode : 0;
}

int AesSaltLength(int KeyMode)
{
    return KeyMode >= 1 && KeyMode <= 3 ? 4 + 4 * KeyMode : 0;
}

// HMAC-SHA1 keyed once: the states after the inner and the outer key block. PBKDF2 hashes a 20-byte
// value per round, which with the key block before it makes one SHA-1 block of known padding, so a
// round is a copy of each state and one block function call on each, where a general HMAC call
// pads, finalises and allocates every time. The output blocks of one derivation are independent
// and run side by side, a round of each in turn: the processor overlaps their block functions,
// which one chain, each step waiting for the last, cannot use.
class THmacSha1Key
{
public:
    explicit THmacSha1Key(const QByteArray& Key)
    {
        unsigned char block[SHA_CBLOCK] = {};
        if (Key.size() > SHA_CBLOCK)
            SHA1(reinterpret_cast<const unsigned char*>(Key.constData()), size_t(Key.size()), block);
        else if (!Key.isEmpty())
            std::memcpy(block, Key.constData(), size_t(Key.size()));
        unsigned char pad[SHA_CBLOCK];
        for (int i = 0; i < SHA_CBLOCK; ++i)
            pad[i] = block[i] ^ 0x36;
        SHA1_Init(&FInner);
        SHA1_Update(&FInner, pad, sizeof pad);
        for (int i = 0; i < SHA_CBLOCK; ++i)
            pad[i] = block[i] ^ 0x5c;
        SHA1_Init(&FOuter);
        SHA1_Update(&FOuter, pad, sizeof pad);
        OPENSSL_cleanse(block, sizeof block);
        OPENSSL_cleanse(pad, sizeof pad);
    }
    ~THmacSha1Key()
    {
        OPENSSL_cleanse(&FInner, sizeof FInner);
        OPENSSL_cleanse(&FOuter, sizeof FOuter);
    }
    THmacSha1Key(const THmacSha1Key&) = delete;
    THmacSha1Key& operator=(const THmacSha1Key&) = delete;

    // PBKDF2 of Salt over Iterations (at least 1) rounds: Length bytes to Out.
    void Pbkdf2(const QByteArray& Salt, int Iterations, unsigned char* Out, int Length) const
    {
        for (int first = 1; Length > 0; first += Lanes) {
            const int lanes = std::min(Lanes, (Length + SHA_DIGEST_LENGTH - 1) / SHA_DIGEST_LENGTH);
            TLane lane[Lanes];
            for (int i = 0; i < lanes; ++i)
                Start(Salt, quint32(first + i), lane[i]);
            for (int round = 1; round < Iterations; ++round) {
                for (int i = 0; i < lanes; ++i) {
                    SetChain(lane[i].Ctx, FInner);
                    SHA1_Transform(&lane[i].Ctx, lane[i].Block);
                }
                for (int i = 0; i < lanes; ++i) {
                    StoreDigest(lane[i].Ctx, lane[i].Block);
                    SetChain(lane[i].Ctx, FOuter);
                    SHA1_Transform(&lane[i].Ctx, lane[i].Block);
                }
                for (int i = 0; i < lanes; ++i) {
                    StoreDigest(lane[i].Ctx, lane[i].Block);
                    for (int b = 0; b < SHA_DIGEST_LENGTH; ++b)
                        lane[i].Sum[b] ^= lane[i].Block[b];
                }
            }
            for (int i = 0; i < lanes; ++i) {
                const int n = std::min(Length, SHA_DIGEST_LENGTH);
                std::memcpy(Out, lane[i].Sum, size_t(n));
                Out += n;
                Length -= n;
            }
            OPENSSL_cleanse(lane, sizeof lane);
        }
    }

private:
    // Output blocks computed side by side; a derivation for AES-256 needs four.
    static constexpr int Lanes = 4;
    struct TLane
    {
        SHA_CTX Ctx;
        // The one block of a round: the 20-byte value, the end marker, the bit length of key block
        // and value (84 bytes).
        unsigned char Block[SHA_CBLOCK];
        unsigned char Sum[SHA_DIGEST_LENGTH];
    };

    // The first round of output block Index: the salt and the index, hashed as any HMAC input.
    void Start(const QByteArray& Salt, quint32 Index, TLane& Lane) const
    {
        const unsigned char index[4] = {
            static_cast<unsigned char>(Index >> 24), static_cast<unsigned char>(Index >> 16),
            static_cast<unsigned char>(Index >> 8), static_cast<unsigned char>(Index)};
        Lane.Ctx = FInner;
        SHA1_Update(&Lane.Ctx, Salt.constData(), size_t(Salt.size()));
        SHA1_Update(&Lane.Ctx, index, sizeof index);
        SHA1_Final(Lane.Sum, &Lane.Ctx);
        Lane.Ctx = FOuter;
        SHA1_Update(&Lane.Ctx, Lane.Sum, SHA_DIGEST_LENGTH);
        SHA1_Final(Lane.Sum, &Lane.Ctx);
        std::memset(Lane.Block, 0, sizeof Lane.Block);
        std::memcpy(Lane.Block, Lane.Sum, SHA_DIGEST_LENGTH);
        Lane.Block[SHA_DIGEST_LENGTH] = 0x80;
        Lane.Block[SHA_CBLOCK - 2] = (84 * 8) >> 8;
        Lane.Block[SHA_CBLOCK - 1] = (84 * 8) & 0xFF;
    }
    // The block function reads and writes the chaining value only: the rest of a state needs no copy.
    static void SetChain(SHA_CTX& Ctx, const SHA_CTX& From)
    {
        Ctx.h0 = From.h0;
        Ctx.h1 = From.h1;
        Ctx.h2 = From.h2;
        Ctx.h3 = From.h3;
        Ctx.h4 = From.h4;
    }
    static void StoreDigest(const SHA_CTX& Ctx, unsigned char* Out)
    {
        qToBigEndian<quint32>(Ctx.h0, Out);
        qToBigEndian<quint32>(Ctx.h1, Out + 4);
        qToBigEndian<quint32>(Ctx.h2, Out + 8);
        qToBigEndian<quint32>(Ctx.h3, Out + 12);
        qToBigEndian<quint32>(Ctx.h4, Out + 16);
    }

    SHA_CTX FInner;
    SHA_CTX FOuter;
};

namespace {

QByteArray Pbkdf2(const THmacSha1Key& Key, const QByteArray& Salt, int Iterations, int Length)
{
    if (Length <= 0 || Iterations < 1) return {};
    QByteArray out(Length, '\0');
    Key.Pbkdf2(Salt, Iterations, reinterpret_cast<unsigned char*>(out.data()), Length);
    return out;
}

} // namespace

QByteArray Pbkdf2HmacSha1(const QByteArray& Password, const QByteArray& Salt, int Iterations, int Length)
{
    return Pbkdf2(THmacSha1Key(Password), Salt, Iterations, Length);
}

namespace {

// The Windows suite encrypts with the Windows-1252 bytes of a password: those bytes for a password
// given as UTF-8 with letters beyond ASCII that Windows-1252 can hold, else empty.
QByteArray Windows1252Password(const QByteArray& Password)
{
    if (std::all_of(Password.cbegin(), Password.cend(), [](char C) { return uchar(C) < 0x80; })) return {};
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(Password);
    QByteArray bytes;
    if (utf8.hasError() || !ToAnsi(text, bytes)) return {};
    bytes.truncate(AesMaxPasswordLength);
    return bytes;
}

} // namespace

TCrypt::TCrypt(const QByteArray& Password, int Mode, quint32 BufSize)
    : FCryptCtx(std::make_unique<TFCryptContext>()),
      FPwd(Password.constData(), std::min<qsizetype>(Password.size(), AesMaxPasswordLength)),
      CBufSize(std::max<quint32>(BufSize, 1)), CBuffer(qsizetype(CBufSize), '\0'),
      FPwdKey(std::make_unique<THmacSha1Key>(FPwd))
{
    QByteArray ansi = Windows1252Password(Password);
    if (!ansi.isEmpty()) FAnsiPwdKey = std::make_unique<THmacSha1Key>(ansi);
    OPENSSL_cleanse(ansi.data(), size_t(ansi.size()));
    SetKeyMode(Mode);
    FFixedKey = true;
}

TCrypt::~TCrypt()
{
    FCryptCtx->Reset();
    if (!FPwd.isEmpty()) OPENSSL_cleanse(FPwd.data(), size_t(FPwd.size()));
    OPENSSL_cleanse(CBuffer.data(), size_t(CBuffer.size()));
}

void TCrypt::SetKeyMode(int Value)
{
    if (Value >= 1 && Value <= 3) {
        FMode = Value;
        return;
    }
    FFixedKey = false;
    if (FPwd.size() < 32)
        FMode = 1;
    else if (FPwd.size() >= 48)
        FMode = 3;
    else
        FMode = 2;
}

bool TCrypt::StartContext(const THmacSha1Key& PwdKey, const QByteArray& Salt, QByteArray& Verifier)
{
    TFCryptContext& ctx = *FCryptCtx;
    ctx.Reset();
    const int keyLen = AesKeyLength(FMode);
    QByteArray material = Pbkdf2(PwdKey, Salt, AesIterations, 2 * keyLen + AesVerifierSize);
    TWipe wipe{material};
    if (material.isEmpty() || !ctx.MacAlgorithm) return false;
    const auto* key = reinterpret_cast<const unsigned char*>(material.constData());

    const EVP_CIPHER* cipher = FMode == 1   ? EVP_aes_128_ecb()
                               : FMode == 2 ? EVP_aes_192_ecb()
                                            : EVP_aes_256_ecb();
    ctx.Aes = EVP_CIPHER_CTX_new();
    ctx.Mac = EVP_MAC_CTX_new(ctx.MacAlgorithm);
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    if (!ctx.Aes || !ctx.Mac || EVP_EncryptInit_ex(ctx.Aes, cipher, nullptr, key, nullptr) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx.Aes, 0) != 1 ||
        EVP_MAC_init(ctx.Mac, key + keyLen, size_t(keyLen), params) != 1) {
        ctx.Reset();
        return false;
    }
    Verifier = material.mid(2 * keyLen, AesVerifierSize);
    return true;
}

void TCrypt::Crypt(unsigned char* Data, qint64 Length)
{
    TFCryptContext& ctx = *FCryptCtx;
    if (!ctx.Aes) throw ECryptError(QStringLiteral("No encryption context: the stream header is missing"));
    while (Length > 0) {
        if (ctx.Pos < BlockSize) {
            const qint64 take = std::min<qint64>(BlockSize - ctx.Pos, Length);
            for (qint64 i = 0; i < take; ++i)
                Data[i] ^= ctx.KeyStream[ctx.Pos + i];
            ctx.Pos += int(take);
            Data += take;
            Length -= take;
        } else if (Length >= BlockSize) {
            const int blocks = int(std::min<qint64>(Length / BlockSize, BulkBlocks));
            ctx.NextKeyStream(blocks);
            const qint64 bytes = qint64(blocks) * BlockSize;
            XorWords(Data, ctx.Scratch, bytes);
            Data += bytes;
            Length -= bytes;
        } else {
            ctx.NextKeyStream(1);
            std::memcpy(ctx.KeyStream, ctx.Scratch, BlockSize);
            ctx.Pos = 0;
        }
    }
}

bool TCrypt::WriteHeader(QIODevice& Dest)
{
    QByteArray salt(AesSaltLength(FMode), '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), int(salt.size())) != 1) return false;
    QByteArray verifier;
    if (!StartContext(*FPwdKey, salt, verifier)) return false; // always the password's UTF-8 bytes
    return WriteFull(Dest, (salt + verifier).constData(), salt.size() + verifier.size());
}

void TCrypt::EncryptBlock(char* Buffer, qint64 BLen)
{
    auto* data = reinterpret_cast<unsigned char*>(Buffer);
    Crypt(data, BLen);
    FCryptCtx->Mac_(data, BLen);
}

void TCrypt::DecryptBlock(char* Buffer, qint64 BLen)
{
    auto* data = reinterpret_cast<unsigned char*>(Buffer);
    FCryptCtx->Mac_(data, BLen);
    Crypt(data, BLen);
}

bool TCrypt::WriteTrailer(QIODevice& Dest)
{
    TFCryptContext& ctx = *FCryptCtx;
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t macLen = 0;
    if (!ctx.Mac || EVP_MAC_final(ctx.Mac, mac, &macLen, sizeof mac) != 1 || macLen < AesTrailerSize)
        return false;
    const bool ok = WriteFull(Dest, reinterpret_cast<const char*>(mac), AesTrailerSize);
    ctx.Reset();
    return ok;
}

bool TCrypt::ReadHeader(QIODevice& Source)
{
    const int saltLen = AesSaltLength(FMode);
    QByteArray stored(saltLen + AesVerifierSize, '\0');
    if (ReadFull(Source, stored.data(), stored.size()) != stored.size()) return false;
    // The verifier tells, without reading the data, whether the UTF-8 or the Windows-1252 bytes of
    // the password made the key; the bytes that matched last are tried first.
    const THmacSha1Key* keys[] = {FPwdKey.get(), FAnsiPwdKey.get()};
    if (FAnsiFirst) std::swap(keys[0], keys[1]);
    for (const THmacSha1Key* key : keys) {
        QByteArray verifier;
        if (!key || !StartContext(*key, stored.left(saltLen), verifier)) continue;
        if (verifier == stored.mid(saltLen)) {
            FAnsiFirst = key == FAnsiPwdKey.get();
            return true;
        }
    }
    FCryptCtx->Reset();
    return false;
}

bool TCrypt::ReadTrailer(QIODevice& Source)
{
    TFCryptContext& ctx = *FCryptCtx;
    unsigned char mac[EVP_MAX_MD_SIZE];
    size_t macLen = 0;
    if (!ctx.Mac || EVP_MAC_final(ctx.Mac, mac, &macLen, sizeof mac) != 1 || macLen < AesTrailerSize)
        return false;
    ctx.Reset();
    char stored[AesTrailerSize];
    if (ReadFull(Source, stored, AesTrailerSize) != AesTrailerSize) return false;
    return CRYPTO_memcmp(stored, mac, AesTrailerSize) == 0;
}

bool TCrypt::WaitGate()
{
    return !FEvent || FEvent->Wait();
}

TOpResult TCrypt::EncryptStreamEx(QIODevice& Source, QIODevice& Dest, bool SpeedLimit,
                                  const TStatusEvent& CancelEncryption)
{
    if (!WriteHeader(Dest)) return orError;
    qint64 total = 0;
    qint64 n = 0;
    try {
        do {
            WaitGate();
            n = ReadFull(Source, CBuffer.data(), CBufSize);
            if (n < 0) return orError;
            total += n;
            DoProgress(acEncrypt, total, SpeedLimit);
            EncryptBlock(CBuffer.data(), n);
            if (!WriteFull(Dest, CBuffer.constData(), n)) return orError;
            if (CancelEncryption && CancelEncryption()) return orUserBreak;
        } while (n == qint64(CBufSize));
    } catch (...) {
        return orError;
    }
    return WriteTrailer(Dest) ? orOk : orError;
}

TOpResult TCrypt::DecryptStreamEx(QIODevice& Source, QIODevice* Dest, qint64 SLength, bool SpeedLimit,
                                  const TStatusEvent& CancelDecryption)
{
    qint64 remaining = SLength - GetHeaderSize() - GetTrailerSize();
    if (remaining < 0) return orError; // too short to hold the layout at all
    if (!ReadHeader(Source)) return orError;
    qint64 total = 0;
    try {
        while (remaining > 0) {
            WaitGate();
            const qint64 n = ReadFull(Source, CBuffer.data(), std::min<qint64>(CBufSize, remaining));
            if (n <= 0) return orError;
            total += n;
            DoProgress(acDecrypt, total, SpeedLimit);
            DecryptBlock(CBuffer.data(), n);
            if (Dest && !WriteFull(*Dest, CBuffer.constData(), n)) return orError;
            remaining -= n;
            if (CancelDecryption && CancelDecryption()) return orUserBreak;
        }
    } catch (...) {
        return orError;
    }
    return ReadTrailer(Source) ? orOk : orError;
}

void AesThreadCleanup()
{
    OPENSSL_thread_stop();
}

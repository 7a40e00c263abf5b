/*
 * Runs one file copy on a thread. The constructors turn the copy options into flags of the base
 * TGZipThread and start the thread unless asked to stay suspended. Execute then picks one way of
 * copying and, if that succeeds, its matching verification, and hands the result to FinishThread.
 * The base is built with TNoStart so that no work begins before the flags are set.
 */
#include "ExtFileTools.h"

TWinCopyThread::TWinCopyThread(const QString& SourceName, const QString& DestName, TEncryption* Encryption,
                               TCopyOptions Options, bool Suspend, int BufSize, Priority ThreadPriority)
    : TGZipThread(TNoStart{}, SourceName, DestName, Encryption, BufSize, ThreadPriority)
{
    SetOptions(Options);
    // Only the constructor taking names sets storage, alternate streams, attributes, archive bit,
    // permissions and verification; the one taking a TFileData does not touch these flags.
    FCopyStorage = Options.Contains(coStorage);
    FCopyAltStreams = Options.Contains(coAltStreams);
    FCopyAttr = Options.Contains(coAttributes);
    FResetArchive = Options.Contains(coResetArchive);
    FCopyAcl = Options.Contains(coPermissions);
    FVerify = Options.Contains(coVerify);
    if (!Suspend) Start();
}

TWinCopyThread::TWinCopyThread(const TFileData& Source, const QString& DestName, TEncryption* Encryption,
                               TCopyOptions Options, bool Suspend, Priority ThreadPriority)
    : TGZipThread(TNoStart{}, Source, DestName, Encryption, ThreadPriority)
{
    SetOptions(Options);
    if (!Suspend) Start();
}

void TWinCopyThread::SetOptions(TCopyOptions Options)
{
    FCompress = Options.Contains(coCompress);
    FZipCompress = Options.Contains(coZipCompress);
    FOverwrite = Options.Contains(coOverwrite);
    FCopyTimeStamp = Options.Contains(coTimeStamp);
    FCopyCrTm = Options.Contains(coCreationTime);
    FCheckTime = Options.Contains(coCheckTime);
    SetNoWriteCache(Options.Contains(coNoCache));
    SetErrorType();
}

void TWinCopyThread::SetErrorType()
{
    // Zip outranks gzip, which outranks encryption; the plain copy error type applies only when
    // none of them is set.
    FErrFlag = FZipCompress ? etZip : FCompress ? etGZip : FCrypting ? etEncrypt : etCopy;
}

void TWinCopyThread::Execute()
{
    // Verification turns the write cache off, whatever coNoCache said.
    if (FVerify) SetNoWriteCache(true);
    int result = 0;
    // A shell copy takes precedence over every other option. Each verification runs only after its
    // copy returned 0.
    if (FShellCopy & scmCopy) {
        result = ShellCopyFile();
        if (result == 0 && FVerify) result = VerifyCopy();
    } else if (FZipCompress) {
        result = OpenStreams();
        if (result == 0) result = ZipCopy();
        // On failure the zip branch only releases the streams; FinishCopy runs only after a
        // successful zip copy.
        if (result != 0)
            ReleaseStreams();
        else
            result = FinishCopy(false, FCopyAltStreams, FCopyAcl);
        if (result == 0 && FVerify) result = VerifyZip();
    } else if (FCompress) {
        result = GZipCopy();
        if (result == 0 && FVerify) result = VerifyGZip();
    } else if (FCrypting) {
        result = EncryptCopy();
        if (result == 0 && FVerify) result = VerifyEncrypted();
    } else {
        result = StreamCopy();
        if (result == 0 && FVerify) result = VerifyCopy();
    }
    FinishThread(result);
}

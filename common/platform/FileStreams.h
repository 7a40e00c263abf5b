#pragma once
// Named side streams of a file (alternate data streams) and its access control list. Nothing here
// throws: a failure is a result with a system error code (SysErrors.h) and a text naming the file.

#include "Result.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Platform {

// The names of the file's side streams, without the ":" quotes and the stream type.
TResult<QStringList> ListAltStreams(const QString& Path);
TResult<QByteArray> ReadAltStream(const QString& Path, const QString& Name);
// Creates or replaces the side stream Name of the file.
TStatus WriteAltStream(const QString& Path, const QString& Name, const QByteArray& Data);

// Gives To the access control list of From (only the access part, not owner or group).
TStatus CopyAccessControl(const QString& From, const QString& To);

} // namespace Platform

#pragma once
// Data files are plain files. A named pipe, socket, device or folder standing
// where one is expected is never opened: opening a pipe for reading waits for
// a writer that never comes, and writing over one destroys what stood there.
// Qt Core only.

#include <QByteArray>
#include <QString>

// Why `path` is no plain file to read or write: "it is a folder", "it is a
// named pipe (FIFO)", "it is a symbolic link to ..." ; empty when it is a
// plain file or does not exist. A link at the name is never followed.
QString NotRegularFileReason(const QString& path);

// The whole content of the plain file `path`. The file is opened without
// waiting (a pipe that appears meanwhile cannot block) and checked before a
// byte is read. Raises EOSError "Could not read the file "<path>": <reason>"
// when it is missing, no plain file, or cannot be read.
QByteArray ReadRegularFile(const QString& path);

// The same without raising: false with the reason (not naming the file) and
// the system's error code (0 for a file that is no plain file).
bool TryReadRegularFile(const QString& path, QByteArray& data, QString& reason, int& code);

#pragma once
// Whole-file writing: every file the system writes is written whole or not at
// all (temporary file, then rename), into a folder created with its parents.
// Every write and the sync to disk are checked before the rename; a failure
// raises EWriteError and leaves the old file byte for byte as it was. A target
// that is no plain file (a folder, pipe, socket or device) is never written
// over. A symbolic link at the name is never written through: what the file
// would have held goes to a recovery file (Recovery.h) and the write fails,
// naming the link and the recovery file. Once renamed into place the file's
// folder is synced, so a power cut cannot bring the old file back; what the
// file is then is remembered (FileIdentity), so a later write can tell whether
// another program replaced it.

#include "FileDigest.h"
#include "FileIdentity.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>

#include <sys/types.h>

void WriteWholeFile(const QString& path, const QByteArray& data);

class QSaveFile;

// The same, for content written in pieces (a large table need not be held as
// one block besides its rows): nothing is in place until Commit succeeds; a
// writer destroyed before that leaves the old file as it was.
class TWholeFileWriter {
public:
    explicit TWholeFileWriter(const QString& path); // raises EWriteError
    ~TWholeFileWriter();
    TWholeFileWriter(const TWholeFileWriter&) = delete;
    TWholeFileWriter& operator=(const TWholeFileWriter&) = delete;

    void Write(const char* data, qint64 size); // raises EWriteError
    void Commit();                             // raises EWriteError

private:
    [[noreturn]] void Cancel(const QString& reason);
    [[noreturn]] void KeepInRecoveryFile();
    QString fPath;
    QString fLinkReason; // the name is a link: the content is held in fHeld
    QString fKeptReason; // and once kept, the reason moves here
    QByteArray fHeld;
    std::unique_ptr<QSaveFile> fFile;
    qint64 fSize = 0;
    TDigest64 fDigest;
    TContentHasher fHash; // of what is written
};

// While one lives, every new file this thread writes whole (through the
// functions above) is made no more readable than `sourceMode` (the mode of
// the file its content comes from): a backup, a recovery file. Set before
// the first byte is written. Limits nest; the innermost holds.
class TFileModeLimit {
public:
    explicit TFileModeLimit(mode_t sourceMode);
    ~TFileModeLimit();
    TFileModeLimit(const TFileModeLimit&) = delete;
    TFileModeLimit& operator=(const TFileModeLimit&) = delete;

private:
    mode_t fPrevious;
};

// Creates the folder with every missing parent; raises EWriteError on failure.
void EnsureFolder(const QString& folder);

// Keeps a copy of `path` beside it and returns the copy's path. A backup is
// never replaced: the first copy is `path` + ".bak", later ones with other
// content `path` + ".2.bak", ".3.bak", ...; a copy with the same content as
// one already kept is not made again (that one's path is returned). The copy
// is no more readable than the original, and a link at `path` is never
// followed (it is no file to copy). Raises
// EOSError naming `path` when it cannot be read (missing, no plain file), and
// EWriteError naming the copy when the copy cannot be written.
QString KeepBackupCopy(const QString& path);

// Fault seam for tests: called before a file is committed with its path and
// size; returning a non-empty text makes the write fail with that reason.
// The real faults (a full disk, a read-only folder) are tested for real; the
// seam stays for tests that need a fault on one file among several.
void SetWriteFaultHook(std::function<QString(const QString& path, qint64 size)> hook);

// Told of every whole-file write right before its new content replaces the
// file (the content is on disk, the rename not done yet), with the content's
// digest: the journal names the content a data file is about to have before
// it has it. Called on the writing thread.
void SetBeforeReplaceHook(
    std::function<void(const QString& path, const TFileDigest& content)> hook);

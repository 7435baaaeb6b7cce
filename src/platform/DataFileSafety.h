#pragma once
// Data files are opened by their own name only. A symbolic link standing at a
// data file's name is never read or written through: anyone who can put a
// link into the data folder (a synced or shared folder, an unpacked archive)
// could otherwise make the program overwrite, or copy into the folder, any
// file the user can reach. The data folder itself, and the folders above it,
// may be links. And what the program makes from a file (a backup, a recovery
// file) is never more readable than that file. Qt Core only.

#include <QString>

#include <sys/types.h>

// Why the name `path` cannot be used as a data file because it is a symbolic
// link: "it is a symbolic link to "<target>"; a link at a data file's name is
// never read or written through"; empty when it is no link (or is missing).
QString SymLinkReason(const QString& path);

// Opens the data file `path` with `flags` (O_RDONLY, O_WRONLY | O_APPEND,
// O_CREAT, ...) without following a link at its name and without waiting on
// a pipe; `createMode` is the mode of a file O_CREAT makes (the umask
// applies). What was opened must be a plain file. Returns the descriptor
// (close-on-exec, blocking); raises EOSError "Could not open the file
// "<path>": <reason>" naming the link, pipe or folder, or the system's error.
int OpenDataFileNoFollow(const QString& path, int flags, mode_t createMode = 0666);

// The mode for a new file made from `source`: the source's read and write
// bits, so that the copy is never more readable than its source, (and the
// umask applies when it is given to open()). 0666 when `source` is no plain
// file or is missing: a new file then simply follows the umask.
mode_t NewFileModeFrom(const QString& source);

// Takes away from the open file `fd` every permission that `sourceMode` does
// not have (a file made before its source was known). False with errno set
// when the mode could not be changed.
bool LimitFileMode(int fd, mode_t sourceMode);

#pragma once
// Recovery files: when the program must end (the session ends) and a file
// cannot be written where it belongs (a full disk, a read-only data folder),
// what it would have held is written to a recovery file instead: beside the
// file as "<name>.recovered", or when that fails too, in the user's state
// folder ($XDG_STATE_HOME, else ~/.local/state) under
// "quendrix/Sortelle/Recovery". A recovery file is never written over; later
// ones are numbered "<name>.2.recovered", ... The next start tells the user
// where they are. Qt Core only.

#include <QString>
#include <QStringList>
#include <functional>

// The recovery folder in the user's state folder.
QString RecoveryFolder();

// Writes a recovery file for `path` through `write`, which writes the file's
// content to the path it is given (raising on failure). Tries beside `path`
// first, then the recovery folder. Returns the recovery file's path; raises
// the last failure when no recovery file could be written. The recovery file
// is no more readable than the file at `path`.
QString WriteRecoveryFile(const QString& path, const std::function<void(const QString&)>& write);

// The names a recovery file for `path` would take now, in the order they are
// tried: beside `path`, then in the recovery folder.
QStringList RecoveryFileCandidates(const QString& path);

// The recovery files in `dataFolder` and in the recovery folder, by name.
QStringList RecoveryFiles(const QString& dataFolder);

// What the start tells the user about the recovery files.
QString RecoveryNotice(const QStringList& files);

#pragma once
// A collection's table file: UTF-16 little-endian with its byte-order mark,
// one line per row, the nine fields in column index order separated by the
// separator, double-quote quoting, a line break inside a field written as the
// multi-line separator. Numbers and dates are in the regional forms.
// Reads into and writes from the grid's row store; no window is needed.

#include "model/uProjectClasses.h" // TEncodingKind

#include <QByteArray>
#include <QChar>
#include <QString>

#include <atomic>

class TRowStore;
class TWholeFileWriter;

// The file's bytes for the rows, as TableFileBytes gives them to WriteTableFile.
QByteArray TableFileBytes(const TRowStore& rows, QChar separator = u',',
                          QChar multiLineSeparator = u'|');
// Writes the rows as a table file, whole or not at all (EWriteError). The
// system writes UTF-16 (ekUnicode); the other encodings are offered for
// completeness.
void WriteTableFile(const TRowStore& rows, const QString& fileName, QChar separator,
                    QChar multiLineSeparator, TEncodingKind encodingKind);

// Appends the rows of a table file's bytes to the store: UTF-16 in either byte
// order by its mark, little-endian without one; the lines before `startRow`
// are skipped. Raises EConvertError at the first field that does not parse,
// keeping the rows read so far (the partly filled one included). The rows'
// texts may point into the bytes, which the store then keeps.
// With `stop`, raises ELoadStopped soon after it becomes true (a load that
// nobody waits for any more ends instead of running on).
void ReadTableBytes(TRowStore& rows, const QByteArray& data, QChar separator = u',',
                    QChar multiLineSeparator = u'|', int startRow = 0,
                    const std::atomic_bool* stop = nullptr);
// Texts of at least this many code units (4 Mi by default, about 40,000 rows)
// are parsed in two halves on two threads at once; the tests set it low to
// compare both ways on small tables.
void SetTableSplitFrom(qsizetype units);
// The whole file's bytes; raises EOSError when it cannot be opened or read.
QByteArray ReadTableFile(const QString& fileName);

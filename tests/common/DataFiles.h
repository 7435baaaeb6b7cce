#pragma once
// The data folder of the test's home and its files, read and written as a
// test sets them up and checks them (another program's writes, not the
// program's own).

#include "common/TestMain.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QTest>

namespace data_files {

inline QString Folder() {
    return sortelle_test::HomeDir() + QStringLiteral("/Documents/quendrix/Sortelle/Options");
}
inline QString File(const QString& name) {
    return Folder() + u'/' + name;
}
// "<missing>" for a file that cannot be read.
inline QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}
inline void WriteAll(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(data), data.size());
}

} // namespace data_files

#include "settings/uLastSession.h"

#include "platform/DataFileSafety.h"
#include "platform/DataFolder.h"
#include "platform/Errors.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

#include <cmath>
#include <fcntl.h>
#include <limits>
#include <unistd.h>

namespace {
// A file larger than this is not one of ours: not even read.
constexpr qint64 MaxFileSize = 4 * 1024 * 1024;
constexpr int FormatVersion = 1;

bool ToNodeId(const QJsonValue& value, std::int32_t& id) {
    if (!value.isDouble())
        return false;
    const double number = value.toDouble();
    if (!std::isfinite(number) || number != std::floor(number) ||
        number < std::numeric_limits<std::int32_t>::min() ||
        number > std::numeric_limits<std::int32_t>::max())
        return false;
    id = std::int32_t(number);
    return true;
}

} // namespace

QString TLastSession::FileName() {
    return DataFolder + QStringLiteral("/lastsession.json");
}

QByteArray TLastSession::ToBytes() const {
    QJsonArray expanded;
    for (std::int32_t id : Expanded)
        expanded.append(id);
    QJsonObject root;
    root.insert(QStringLiteral("version"), FormatVersion);
    root.insert(QStringLiteral("expanded"), expanded);
    root.insert(QStringLiteral("shown"), Shown);
    if (!Columns.isEmpty())
        root.insert(QStringLiteral("columns"), QJsonArray::fromStringList(Columns));
    if (!SortColumn.isEmpty())
        root.insert(QStringLiteral("sort"),
                    QJsonObject{{QStringLiteral("column"), SortColumn},
                                {QStringLiteral("ascending"), SortAscending}});
    if (Volume)
        root.insert(QStringLiteral("volume"), *Volume);
    if (Muted)
        root.insert(QStringLiteral("muted"), *Muted);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

TLastSession TLastSession::FromBytes(const QByteArray& data) {
    TLastSession session;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return session;
    const QJsonObject root = document.object();
    // A later format that this build does not know is left alone.
    if (root.value(QStringLiteral("version")).toInt(FormatVersion) != FormatVersion)
        return session;
    // Repeats are dropped through a set: a list search per value would take
    // time growing with the square of a long list's length.
    QSet<std::int32_t> seen;
    for (const QJsonValue& value : root.value(QStringLiteral("expanded")).toArray()) {
        std::int32_t id = 0;
        if (ToNodeId(value, id) && !seen.contains(id)) {
            seen.insert(id);
            session.Expanded.append(id);
        }
    }
    std::int32_t shown = -1;
    if (ToNodeId(root.value(QStringLiteral("shown")), shown) && shown >= 0)
        session.Shown = shown;
    // A value of another kind or a repeat is dropped (through a set, as above);
    // a list left empty keeps nothing.
    QSet<QString> names;
    for (const QJsonValue& value : root.value(QStringLiteral("columns")).toArray()) {
        const QString name = value.toString();
        if (!name.isEmpty() && !names.contains(name)) {
            names.insert(name);
            session.Columns << name;
        }
    }
    const QJsonObject sort = root.value(QStringLiteral("sort")).toObject();
    if (sort.value(QStringLiteral("column")).isString() &&
        sort.value(QStringLiteral("ascending")).isBool()) {
        session.SortColumn = sort.value(QStringLiteral("column")).toString();
        session.SortAscending = sort.value(QStringLiteral("ascending")).toBool();
    }
    const QJsonValue volume = root.value(QStringLiteral("volume"));
    if (volume.isDouble() && std::isfinite(volume.toDouble()) && volume.toDouble() >= 0 &&
        volume.toDouble() <= 100)
        session.Volume = int(std::lround(volume.toDouble()));
    if (root.value(QStringLiteral("muted")).isBool())
        session.Muted = root.value(QStringLiteral("muted")).toBool();
    return session;
}

TLastSession TLastSession::Load(const QString& fileName) {
    // A FIFO, a device or a link at the name is never opened; a huge file is
    // not ours.
    if (!QFileInfo::exists(fileName))
        return {};
    int fd = -1;
    try {
        fd = OpenDataFileNoFollow(fileName, O_RDONLY);
    } catch (const EOSError&) {
        return {};
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return {};
    }
    if (file.size() > MaxFileSize)
        return {};
    return FromBytes(file.read(MaxFileSize));
}

void TLastSession::Save(const QString& fileName) const {
    WriteWholeFile(fileName, ToBytes());
}

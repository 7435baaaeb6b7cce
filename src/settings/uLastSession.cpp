#include "settings/uLastSession.h"

#include "platform/DataFolder.h"
#include "platform/SafeFile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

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
    for (const QJsonValue& value : root.value(QStringLiteral("expanded")).toArray()) {
        std::int32_t id = 0;
        if (ToNodeId(value, id) && !session.Expanded.contains(id))
            session.Expanded.append(id);
    }
    std::int32_t shown = -1;
    if (ToNodeId(root.value(QStringLiteral("shown")), shown) && shown >= 0)
        session.Shown = shown;
    return session;
}

TLastSession TLastSession::Load(const QString& fileName) {
    const QFileInfo info(fileName);
    // A FIFO or a device is never opened; a huge file is not ours.
    if (!info.isFile() || info.size() > MaxFileSize)
        return {};
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return FromBytes(file.read(MaxFileSize));
}

void TLastSession::Save(const QString& fileName) const {
    WriteWholeFile(fileName, ToBytes());
}

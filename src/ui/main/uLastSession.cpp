#include "uLastSession.h"

#include "platform/DataFolder.h"
#include "platform/SafeFile.h"
#include "uTreeViewAdapter.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTreeWidget>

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

// Every item below `parent`, each before its children, in the tree's order;
// with a stack of its own, so a tree thousands of levels deep cannot exhaust
// the program's.
template <class F> void ForEachItem(QTreeWidgetItem* parent, const F& visit) {
    QList<QTreeWidgetItem*> pending;
    for (int i = parent->childCount() - 1; i >= 0; --i)
        pending.append(parent->child(i));
    while (!pending.isEmpty()) {
        QTreeWidgetItem* item = pending.takeLast();
        visit(item);
        for (int i = item->childCount() - 1; i >= 0; --i)
            pending.append(item->child(i));
    }
}
} // namespace

QString TLastSession::FileName() {
    return DataFolder + QStringLiteral("/lastsession.json");
}

TLastSession TLastSession::Capture(const QTreeWidget& tree, std::int32_t shown) {
    TLastSession session;
    ForEachItem(tree.invisibleRootItem(), [&](QTreeWidgetItem* item) {
        const TNode* node = NodeOfItem(item);
        if (!node)
            return;
        if (item->isExpanded() && item->childCount() > 0)
            session.Expanded.append(node->ID());
        if (node->ID() == shown && node->NodeType() == ntCollection)
            session.Shown = shown;
    });
    return session;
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

void TLastSession::Apply(QTreeWidget& tree) const {
    QHash<std::int32_t, QTreeWidgetItem*> items;
    ForEachItem(tree.invisibleRootItem(), [&](QTreeWidgetItem* item) {
        if (const TNode* node = NodeOfItem(item))
            items.insert(node->ID(), item);
    });
    for (std::int32_t id : Expanded)
        if (QTreeWidgetItem* item = items.value(id))
            item->setExpanded(true);
    QTreeWidgetItem* shown = items.value(Shown);
    const TNode* node = NodeOfItem(shown);
    if (!node || node->NodeType() != ntCollection)
        return;
    // Scrolling to it would expand the ancestors the user left collapsed.
    bool reachable = true;
    for (QTreeWidgetItem* p = shown->parent(); p; p = p->parent())
        reachable = reachable && p->isExpanded();
    const bool autoScroll = tree.hasAutoScroll();
    tree.setAutoScroll(false);
    tree.setCurrentItem(shown); // a selection change: the collection's table loads
    tree.setAutoScroll(autoScroll);
    if (reachable && tree.currentItem() == shown)
        tree.scrollToItem(shown);
}

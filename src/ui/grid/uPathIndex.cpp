#include "ui/grid/uPathIndex.h"

#include "platform/NativePath.h"
#include "ui/grid/uGridColumns.h"
#include "ui/grid/uGridRows.h"

#include <algorithm>

QString TPathIndex::SharedText(const QStringList& paths) {
    if (paths.isEmpty())
        return {};
    QString shared = NormalPath(paths.first());
    for (const QString& path : paths) {
        const QString normal = NormalPath(path);
        qsizetype same = 0;
        const qsizetype most = std::min(shared.size(), normal.size());
        while (same < most && shared.at(same) == normal.at(same))
            ++same;
        shared.truncate(same);
        if (shared.isEmpty())
            break;
    }
    return shared;
}

bool TPathIndex::Covers(const QString& path) const {
    return fShared.isEmpty() || NormalPath(path).startsWith(fShared);
}

namespace {
// Whether a path may not be in normal form: it holds "//" or "/." or ends
// with "/". One pass over its code units (most paths have none of these).
bool MayBeWrittenOtherwise(QStringView path) {
    const char16_t* p = path.utf16();
    const qsizetype last = path.size() - 1;
    for (qsizetype i = 0; i < last; ++i)
        if (p[i] == u'/' && (p[i + 1] == u'/' || p[i + 1] == u'.'))
            return true;
    return last > 0 && p[last] == u'/';
}
} // namespace

void TPathIndex::Clear() {
    fBuilt = false;
    fShared.clear();
    fIndexed = 0;
    fRows.clear();
    fNormalCopies.clear();
}

void TPathIndex::Add(const TRowStore& rows, int row) {
    const QStringView path = rows.Row(row).Text(TextSlotOf[colPathIndex]);
    if (path.isEmpty())
        return; // names no file
    // A path in normal form that lacks the shared beginning names none of
    // the files looked for; only one that may be written otherwise ("//",
    // "/.", a "/" at the end) needs its normal form made to tell.
    if (!fShared.isEmpty() && !path.startsWith(fShared) && !MayBeWrittenOtherwise(path))
        return;
    const QString owned =
        QString::fromRawData(reinterpret_cast<const QChar*>(path.utf16()), path.size());
    const QString normal = NormalPath(owned);
    if (!fShared.isEmpty() && !normal.startsWith(fShared))
        return;
    QStringView key = path;
    if (normal.constData() != owned.constData()) {
        fNormalCopies.push_back(normal);
        key = fNormalCopies.back();
    }
    fRows.emplace(key, row); // the first row keeps the key
}

void TPathIndex::Build(const TRowStore& rows, const QString& shared) {
    Clear();
    fBuilt = true;
    fShared = shared;
    CatchUp(rows, shared);
}

void TPathIndex::CatchUp(const TRowStore& rows, const QString& shared) {
    if (!fBuilt || shared != fShared) {
        Build(rows, shared);
        return;
    }
    const int n = rows.RowCount();
    for (int row = fIndexed; row < n; ++row)
        Add(rows, row);
    fIndexed = n;
}

int TPathIndex::FirstSameFile(const QString& path) const {
    if (path.isEmpty())
        return -1;
    const QString normal = NormalPath(path);
    const auto found = fRows.find(QStringView(normal));
    return found == fRows.end() ? -1 : found->second;
}

std::size_t TPathIndex::MemoryUsed() const {
    std::size_t bytes = fRows.bucket_count() * sizeof(void*) +
                        fRows.size() * (sizeof(QStringView) + sizeof(int) + 2 * sizeof(void*));
    for (const QString& copy : fNormalCopies)
        bytes += sizeof(QString) + std::size_t(copy.size()) * 2;
    return bytes;
}

#include "ui/grid/uPathIndex.h"

#include "platform/NativePath.h"
#include "ui/grid/uGridColumns.h"
#include "ui/grid/uGridRows.h"

void TPathIndex::Clear() {
    fBuilt = false;
    fIndexed = 0;
    fRows.clear();
    fNormalCopies.clear();
}

void TPathIndex::Add(const TRowStore& rows, int row) {
    const QStringView path = rows.Row(row).Text(TextSlotOf[colPathIndex]);
    if (path.isEmpty())
        return; // names no file
    const QString owned =
        QString::fromRawData(reinterpret_cast<const QChar*>(path.utf16()), path.size());
    const QString normal = NormalPath(owned);
    QStringView key = path;
    if (normal.constData() != owned.constData()) {
        fNormalCopies.push_back(normal);
        key = fNormalCopies.back();
    }
    fRows.emplace(key, row); // the first row keeps the key
}

void TPathIndex::Build(const TRowStore& rows) {
    Clear();
    fBuilt = true;
    CatchUp(rows);
}

void TPathIndex::CatchUp(const TRowStore& rows) {
    if (!fBuilt) {
        Build(rows);
        return;
    }
    const int n = rows.RowCount();
    if (fIndexed == 0)
        fRows.reserve(std::size_t(n));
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

#include "uFindWindow.h"

#include "model/uProjectClasses.h"
#include "platform/ImageList.h"
#include "ui/grid/uItemGrid.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace {
int gLimit = 10000;

QString Entries(qsizetype count) {
    return count == 1 ? QStringLiteral("1 entry")
                      : QString::number(count) + QStringLiteral(" entries");
}
} // namespace

// The hits as a list model: name (with the type image), collection, path, progress.
class TFindResults : public QAbstractTableModel {
public:
    enum { colName, colCollection, colPath, colProgress, ColumnCount };
    struct TResult {
        TSearchHit Hit;
        QString TreePath;
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(fResults.size());
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ColumnCount;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= int(fResults.size()))
            return {};
        const TResult& r = fResults[std::size_t(index.row())];
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            switch (index.column()) {
            case colName:
                return r.Hit.Name;
            case colCollection:
                return r.TreePath;
            case colPath:
                return QDir::toNativeSeparators(r.Hit.Path);
            case colProgress:
                return QString::number(std::isfinite(r.Hit.Progress) ? qRound64(r.Hit.Progress)
                                                                     : 0) +
                       u'%';
            default:
                return {};
            }
        }
        if (role == Qt::DecorationRole && index.column() == colName && r.Hit.Type >= 0 &&
            r.Hit.Type < ImageCount)
            return imlFormIcon(r.Hit.Type);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        switch (section) {
        case colName:
            return QStringLiteral("Name");
        case colCollection:
            return QStringLiteral("Collection");
        case colPath:
            return QStringLiteral("Path");
        case colProgress:
            return QStringLiteral("Progress");
        default:
            return {};
        }
    }

    void Clear() {
        beginResetModel();
        fResults.clear();
        endResetModel();
    }
    void Append(const QList<TSearchHit>& hits, const QHash<std::int32_t, QString>& paths) {
        if (hits.isEmpty())
            return;
        const int first = int(fResults.size());
        beginInsertRows({}, first, first + int(hits.size()) - 1);
        for (const TSearchHit& hit : hits)
            fResults.push_back({hit, paths.value(hit.CollectionID)});
        endInsertRows();
    }
    const TResult& At(int row) const { return fResults[std::size_t(row)]; }

private:
    std::vector<TResult> fResults;
};

int TfrmFind::Limit() {
    return gLimit;
}

void TfrmFind::SetLimit(int limit) {
    gLimit = qMax(1, limit);
}

TfrmFind::TfrmFind(TSource source, QWidget* parent)
    : QWidget(parent, Qt::Window), fSource(std::move(source)), fSearch(new TCollectionSearch(this)),
      fResults(new TFindResults(this)) {
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("Find in All Collections"));
    resize(720, 420);

    edtFind = new QLineEdit(this);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setPlaceholderText(QStringLiteral("Words of a name, an extension or a path"));
    edtFind->setClearButtonEnabled(true);
    edtFind->installEventFilter(this);
    chkStarted = new QCheckBox(QStringLiteral("Started, not finished only"), this);
    chkStarted->setObjectName(QStringLiteral("chkStarted"));

    lvwResults = new QTreeView(this);
    lvwResults->setObjectName(QStringLiteral("lvwResults"));
    lvwResults->setModel(fResults);
    lvwResults->setRootIsDecorated(false);
    lvwResults->setUniformRowHeights(true);
    lvwResults->setAllColumnsShowFocus(true);
    lvwResults->setSelectionMode(QAbstractItemView::SingleSelection);
    lvwResults->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwResults->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwResults->setTextElideMode(Qt::ElideMiddle);
    lvwResults->header()->setStretchLastSection(false);
    lvwResults->header()->resizeSection(TFindResults::colName, 200);
    lvwResults->header()->resizeSection(TFindResults::colCollection, 170);
    lvwResults->header()->resizeSection(TFindResults::colPath, 260);
    lvwResults->header()->resizeSection(TFindResults::colProgress, 60);
    lvwResults->installEventFilter(this);

    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextFormat(Qt::PlainText);
    lblStatus->setWordWrap(true);

    auto* top = new QHBoxLayout();
    top->addWidget(edtFind, 1);
    top->addWidget(chkStarted);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addLayout(top);
    layout->addWidget(lvwResults, 1);
    layout->addWidget(lblStatus);

    // Each keystroke starts the search anew; the one running is cancelled.
    connect(edtFind, &QLineEdit::textChanged, this, &TfrmFind::Restart);
    connect(chkStarted, &QCheckBox::toggled, this, &TfrmFind::Restart);
    connect(lvwResults, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { OpenResult(index.row()); });
    connect(fSearch, &TCollectionSearch::Found, this, &TfrmFind::Append);
    connect(
        fSearch, &TCollectionSearch::Skipped, this, [this](std::int32_t id, const QString& reason) {
            fNotes << QStringLiteral("\"%1\" was not searched: %2.").arg(fPaths.value(id), reason);
            ShowStatus();
        });
    connect(fSearch, &TCollectionSearch::PartlyRead, this,
            [this](std::int32_t id, const QString& reason) {
                fNotes << QStringLiteral("\"%1\" could be read only in part (%2).")
                              .arg(fPaths.value(id), reason);
                ShowStatus();
            });
    connect(fSearch, &TCollectionSearch::Finished, this, [this](bool limited) {
        fLimited = limited;
        ShowStatus();
        Q_EMIT SearchFinished();
    });
    ShowStatus();
}

void TfrmFind::ShowWindow() {
    show();
    raise();
    activateWindow();
    edtFind->setFocus(Qt::ShortcutFocusReason);
    edtFind->selectAll();
}

void TfrmFind::Restart() {
    fSearch->Cancel();
    fResults->Clear();
    fNotes.clear();
    fLimited = false;
    const TSearchQuery query{edtFind->text(), chkStarted->isChecked(), gLimit};
    fEmptyQuery = query.IsEmpty();
    if (fEmptyQuery) {
        ShowStatus();
        return;
    }
    fPaths.clear();
    const QList<TFindCollection> collections =
        fSource.Collections ? fSource.Collections() : QList<TFindCollection>();
    for (const TFindCollection& c : collections)
        fPaths.insert(c.ID, c.TreePath);
    const std::int32_t shown = fSource.ShownID ? fSource.ShownID() : -1;

    // The collection shown first, from the grid as it is now.
    qsizetype found = 0;
    if (shown >= 0 && fSource.Grid && fPaths.contains(shown)) {
        const QList<TSearchHit> hits =
            SearchRows(fSource.Grid->RowStore(), shown, TFilterWords(query.Text), query.StartedOnly,
                       query.Limit);
        Append(hits);
        found = hits.size();
    }
    if (found >= query.Limit) {
        fLimited = true;
        ShowStatus();
        Q_EMIT SearchFinished();
        return;
    }
    QList<TSearchCollection> files;
    for (const TFindCollection& c : collections)
        if (c.ID != shown)
            files.append({c.ID, TCurrentTable::TableFileName(c.ID)});
    TSearchQuery rest = query;
    rest.Limit = query.Limit - int(found);
    fSearch->Start(rest, files);
    ShowStatus();
}

void TfrmFind::Append(const QList<TSearchHit>& hits) {
    const bool first = fResults->rowCount() == 0;
    fResults->Append(hits, fPaths);
    if (first && fResults->rowCount() > 0)
        lvwResults->setCurrentIndex(fResults->index(0, 0));
    ShowStatus();
}

void TfrmFind::ShowStatus() {
    QString text;
    const int count = fResults->rowCount();
    if (fEmptyQuery)
        text = QStringLiteral("Type words to find in the names, extensions and paths of every "
                              "collection's entries.");
    else if (fSearch->Running())
        text = Entries(count) + QStringLiteral(" found so far, searching ...");
    else if (fLimited)
        text = QStringLiteral("The first %1 found are shown; type more to narrow the search.")
                   .arg(Entries(count));
    else if (count == 0)
        text = QStringLiteral("No entry found.");
    else
        text = Entries(count) + QStringLiteral(" found.");
    if (!fNotes.isEmpty())
        text += u' ' + fNotes.join(u' ');
    lblStatus->setText(text);
}

void TfrmFind::OpenResult(int index) {
    if (index < 0 || index >= fResults->rowCount() || !fSource.ShowHit)
        return;
    const TFindResults::TResult& r = fResults->At(index);
    const QString problem = fSource.ShowHit(r.Hit, r.TreePath);
    if (!problem.isEmpty())
        lblStatus->setText(problem);
}

int TfrmFind::ResultCount() const {
    return fResults->rowCount();
}

const TSearchHit& TfrmFind::Result(int index) const {
    return fResults->At(index).Hit;
}

bool TfrmFind::Searching() const {
    return fSearch->Running();
}

void TfrmFind::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TfrmFind::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool plain = key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier;
    if (watched == edtFind && plain &&
        (key->key() == Qt::Key_Down || key->key() == Qt::Key_Return ||
         key->key() == Qt::Key_Enter) &&
        fResults->rowCount() > 0) {
        // On into the results; Enter there shows the hit.
        lvwResults->setFocus(Qt::TabFocusReason);
        if (!lvwResults->currentIndex().isValid())
            lvwResults->setCurrentIndex(fResults->index(0, 0));
        return true;
    }
    if (watched == lvwResults && plain &&
        (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        OpenResult(lvwResults->currentIndex().row());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

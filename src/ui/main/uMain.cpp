#include "uMain.h"

#include "crash/BugReportWindows.h"
#include "platform/DataFolder.h"
#include "platform/Dialogs.h"
#include "platform/ErrorReport.h"
#include "platform/Errors.h"
#include "platform/FileIdentity.h"
#include "platform/ImageList.h"
#include "platform/Introduction.h"
#include "platform/NativePath.h"
#include "platform/Recovery.h"
#include "platform/RegularFile.h"
#include "platform/SafeFile.h"
#include "platform/SessionEnd.h"
#include "platform/Shell.h"
#include "player/uPlayer.h"
#include "settings/uOptions.h"
#include "settings/uWindowStateWidget.h"
#include "uMainJournal.h"
#include "uMissingFiles.h"
#include "uOutsideChanges.h"
#include "uRowCommands.h"
#include "uRowsTransfer.h"
#include "uSplitter.h"
#include "uStatusBar.h"
#include "uTreeViewAdapter.h"
#include "uUndo.h"
#include "ui/about/uAbout.h"
#include "ui/grid/uGridFilterEdit.h"
#include "ui/grid/uItemGrid.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLinearGradient>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QProgressBar>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <initializer_list>
#include <utility>

TTree* Tree = nullptr;
TCurrentTable* CurrentTable = nullptr;
TfrmMain* frmMain = nullptr;

namespace {
TfrmMain::TPopupHandler& PopupHandler() {
    static TfrmMain::TPopupHandler handler;
    return handler;
}

// ToolBar1: a gradient ending in RGB 225, 225, 225 and edges on all four sides.
class TGradientToolBar : public QToolBar {
public:
    using QToolBar::QToolBar;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, 0, height());
        gradient.setColorAt(0, palette().color(QPalette::Base));
        gradient.setColorAt(1, QColor(225, 225, 225));
        painter.fillRect(rect(), gradient);
        const QRect r = rect().adjusted(0, 0, -1, -1);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(r.topLeft(), r.topRight());
        painter.drawLine(r.topLeft(), r.bottomLeft());
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(r.bottomLeft(), r.bottomRight());
        painter.drawLine(r.topRight(), r.bottomRight());
    }
};

QToolButton* NewToolButton(QToolBar* bar, const QString& name, const QString& caption, int image) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(caption);
    button->setIcon(imlFormIcon(image));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFixedSize(103, 30);
    button->setAutoRaise(true);
    bar->addWidget(button);
    return button;
}

QAction* NewMenuItem(QMenu* menu, const QString& name, const QString& caption, int image) {
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    if (image >= 0)
        action->setIcon(imlFormIcon(image));
    return action;
}

QMenu* NewPopupMenu(QWidget* owner, const QString& name) {
    auto* menu = new QMenu(owner);
    menu->setObjectName(name);
    return menu;
}

// Runs `save`, which writes the file `path`. While the session ends, a
// failure does not stop the close: what the file would have held is written
// by `writeTo` to a recovery file instead, and the close goes on. Otherwise
// the failure is raised.
// True when the file was written where it belongs or, at the session's end,
// into a recovery file; false when it was lost with the session.
bool SaveOrRecover(const QString& path, const std::function<void()>& save,
                   const std::function<void(const QString&)>& writeTo) {
    if (!SessionEnding()) {
        save();
        return true;
    }
    try {
        save();
        return true;
    } catch (const std::exception& e) {
        const QString why = ErrorMessage(e);
        try {
            const QString kept = WriteRecoveryFile(path, writeTo);
            qWarning("%s\nKept instead in \"%s\".", qUtf8Printable(why),
                     qUtf8Printable(QDir::toNativeSeparators(kept)));
            return true;
        } catch (const std::exception& lost) {
            qWarning("%s\nNo recovery file could be written either: %s", qUtf8Printable(why),
                     qUtf8Printable(ErrorMessage(lost)));
        }
    }
    return false;
}

// The file a start-up message is about, unless the message names it already.
QString WithFileName(const QString& message, const QString& path) {
    const QString native = QDir::toNativeSeparators(path);
    if (message.contains(native))
        return message;
    return message + QStringLiteral("\nFile: \"%1\"").arg(native);
}
} // namespace

void TfrmMain::SetPopupHandler(TPopupHandler handler) {
    PopupHandler() = std::move(handler);
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("Quendrix Sortelle"));
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    resize(787, 446);

    CreateComponents();
    CreateImportControls();
    CreateHelpers();
    CreateFinding();
    CreateGridCommands();
    CreateAccessibility();
    OutsideChanges = new TOutsideChanges(*this);
    SetConflictHandler([this](const QString& path, const QString& conflictPath) {
        fConflictNotices << ConflictNotice(path, conflictPath);
        // Once closed (the window-state files are written at exit) at once;
        // before, once the write that found it has ended.
        if (fClosed)
            TellOfConflicts();
        else
            QMetaObject::invokeMethod(this, &TfrmMain::TellOfConflicts, Qt::QueuedConnection);
    });
    fTreeView = std::make_unique<TTreeWidgetView>(*tvwCategories);
    fStorage = std::make_unique<TWindowStateStorage>(WidgetWindow(this, TWindowWatch::ShowAndClose),
                                                     QStringLiteral("frmMain"), true,
                                                     TFirstShowRule::PlatformDefault);
    RegisterStoredProps();

    // An error in the creation handler is reported while start-up goes on.
    ReportErrors([this] { FormCreate(); });
    // After the load, also one that stopped early.
    WatchTreeChanges();
    // Follows the journal's changes from here on; in the grid's menu.
    Undo = new TUndo(*this);
    RowsTransfer = new TRowsTransfer(*this);
    ArrangeGridMenu();
}

void TfrmMain::ArrangeGridMenu() {
    // Each helper put its commands before "Delete Selected Rows"; the menu is
    // laid out here once, as a file manager's: edit, then what reaches the
    // files, then the marks, the imports and the deletion. What follows the
    // deletion (the commands for missing files) stays as it is.
    const QList<QAction*> all = pumTable->actions();
    const qsizetype deleteAt = all.indexOf(mnuDeleteSelectedRows);
    const QList<QAction*> after = all.mid(deleteAt + 1);
    for (QAction* action : all.first(deleteAt + 1)) {
        pumTable->removeAction(action);
        if (action->isSeparator())
            delete action;
    }
    for (QAction* action : after)
        pumTable->removeAction(action);
    const std::initializer_list<std::initializer_list<QAction*>> groups = {
        {Undo->actUndo, Undo->actRedo},
        {RowsTransfer->mnuCut, RowsTransfer->mnuCopy, RowsTransfer->mnuPaste},
        {RowCommands->mnuOpenContainingFolder, RowCommands->mnuCopyPath},
        {RowCommands->mnuMarkAsPlayed, RowCommands->mnuMarkAsNotPlayed},
        {mnuGridImportFiles, mnuGridImportFolder},
        {mnuDeleteSelectedRows}};
    bool first = true;
    for (const auto& group : groups) {
        if (!std::exchange(first, false))
            pumTable->addSeparator();
        for (QAction* action : group)
            pumTable->addAction(action);
    }
    pumTable->addActions(after);
}

void TfrmMain::CreateComponents() {
    // ToolBar1 with its three buttons.
    ToolBar1 = new TGradientToolBar(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setContentsMargins(2, 0, 2, 0);
    ToolBar1->setFixedHeight(36);
    ToolBar1->setContextMenuPolicy(Qt::PreventContextMenu);
    ToolBar1->toggleViewAction()->setVisible(false);
    addToolBar(Qt::TopToolBarArea, ToolBar1);

    btnCategoryView = NewToolButton(ToolBar1, QStringLiteral("btnCategoryView"),
                                    QStringLiteral("Category View"), iiCategoryView);
    btnCategoryView->setCheckable(true);
    btnCategoryView->setChecked(true);
    btnOptions =
        NewToolButton(ToolBar1, QStringLiteral("btnOptions"), QStringLiteral("Options"), iiOptions);
    btnInformation = NewToolButton(ToolBar1, QStringLiteral("btnInformation"),
                                   QStringLiteral("Information"), iiInformation);

    // The popup menus.
    pumCategory = NewPopupMenu(this, QStringLiteral("pumCategory"));
    mnuNewCategory2 = NewMenuItem(pumCategory, QStringLiteral("mnuNewCategory2"),
                                  QStringLiteral("New Category"), iiCategory);
    pumSubCategory = NewPopupMenu(this, QStringLiteral("pumSubCategory"));
    mnuNewCategory = NewMenuItem(pumSubCategory, QStringLiteral("mnuNewCategory"),
                                 QStringLiteral("New Category"), iiCategory);
    mnuNewSubCategory = NewMenuItem(pumSubCategory, QStringLiteral("mnuNewSubCategory"),
                                    QStringLiteral("New Sub Category"), iiSubCategory);
    mnuNewCollection = NewMenuItem(pumSubCategory, QStringLiteral("mnuNewCollection"),
                                   QStringLiteral("New collection"), iiCollection);
    pumSubCategory->addSeparator();
    mnuDelete = NewMenuItem(pumSubCategory, QStringLiteral("mnuDelete"), QStringLiteral("Delete"),
                            iiDelete);
    pumCollection = NewPopupMenu(this, QStringLiteral("pumCollection"));
    mnuImportFiles = NewMenuItem(pumCollection, QStringLiteral("mnuImportFiles"),
                                 QStringLiteral("Import File(s)"), iiImport);
    mnuImportFolder = NewMenuItem(pumCollection, QStringLiteral("mnuImportFolder"),
                                  QStringLiteral("Import Folder\u2026"), iiImport);
    pumCollection->addSeparator();
    mnuDeleteCollection = NewMenuItem(pumCollection, QStringLiteral("mnuDeleteCollection"),
                                      QStringLiteral("Delete"), iiDelete);
    pumInformation = NewPopupMenu(this, QStringLiteral("pumInformation"));
    mnuHelp =
        NewMenuItem(pumInformation, QStringLiteral("mnuHelp"), QStringLiteral("Help"), iiHelp);
    mnuAbout =
        NewMenuItem(pumInformation, QStringLiteral("mnuAbout"), QStringLiteral("About"), iiAbout);
    pumTable = NewPopupMenu(this, QStringLiteral("pumTable"));
    mnuDeleteSelectedRows = NewMenuItem(pumTable, QStringLiteral("mnuDeleteSelectedRows"),
                                        QStringLiteral("Delete Selected Rows"), -1);

    // The face of btnInformation pops the menu at the pointer; the arrow drops it.
    btnInformation->setPopupMode(QToolButton::MenuButtonPopup);
    btnInformation->setMenu(pumInformation);

    // Panel1 with the tree, Splitter1, grdTable; the status bar below them.
    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    auto* clientLayout = new QVBoxLayout(client);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);
    auto* body = new QWidget(client);
    auto* bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);

    Panel1 = new QWidget(body);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFixedWidth(185);
    auto* panelLayout = new QVBoxLayout(Panel1);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    tvwCategories = new QTreeWidget(Panel1);
    tvwCategories->setObjectName(QStringLiteral("tvwCategories"));
    tvwCategories->setHeaderHidden(true);
    tvwCategories->setColumnCount(1);
    tvwCategories->setIndentation(19);
    tvwCategories->setIconSize(QSize(16, 16));
    tvwCategories->setSelectionMode(QAbstractItemView::SingleSelection);
    tvwCategories->setEditTriggers(QAbstractItemView::EditKeyPressed |
                                   QAbstractItemView::SelectedClicked);
    tvwCategories->setSortingEnabled(false);
    // The tree menus come only from the right-button handler.
    tvwCategories->setContextMenuPolicy(Qt::PreventContextMenu);
    auto* delegate = new TCaptionDelegate(tvwCategories);
    tvwCategories->setItemDelegate(delegate);
    connect(delegate, &TCaptionDelegate::CaptionChanged, this,
            &TfrmMain::tvwCategoriesCaptionChanged, Qt::QueuedConnection);
    connect(
        delegate, &TCaptionDelegate::CaptionEdited, this,
        [this](const QPersistentModelIndex& index, const QString& before, const QString& after) {
            QTreeWidgetItem* item = tvwCategories->itemFromIndex(index);
            const TNode* node = NodeOfItem(item);
            if (node)
                RecordChange(TNodeRenamed(node->ID(), before, after));
            // The status bar names the collection shown by its new caption.
            if (node && node->NodeType() == ntCollection && CurrentTable &&
                CurrentTable->ID() == node->ID())
                ShowCollectionCaption(item);
        });
    panelLayout->addWidget(tvwCategories);

    Splitter1 = new TSplitter(body);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->SetControl(Panel1);

    grdTable = new TItemGrid(body);
    grdTable->setObjectName(QStringLiteral("grdTable"));
    grdTable->SetPopupMenu(pumTable);
    // Files dropped from a file manager are imported into the collection shown.
    grdTable->setAcceptDrops(true);
    grdTable->viewport()->setAcceptDrops(true);
    grdTable->viewport()->installEventFilter(this);

    // The filter field stands above the grid.
    edtFilter = new TGridFilterEdit(*grdTable, body);
    auto* gridLayout = new QVBoxLayout();
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(2);
    gridLayout->addWidget(edtFilter);
    gridLayout->addWidget(grdTable, 1);

    bodyLayout->addWidget(Panel1);
    bodyLayout->addWidget(Splitter1);
    bodyLayout->addLayout(gridLayout, 1);

    StatusBar = new TStatusBar(client);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->AddPanel(120, Qt::AlignLeft);
    StatusBar->AddPanel(460, Qt::AlignHCenter);
    StatusBar->AddPanel(100, Qt::AlignRight, true);
    clientLayout->addWidget(body, 1);
    clientLayout->addWidget(StatusBar);
    setCentralWidget(client);

    ProgressBar = new QProgressBar();
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, 100);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    ProgressBar->hide();

    // Splitter1 disappears with the panel it drags.
    Panel1->installEventFilter(this);
    tvwCategories->viewport()->installEventFilter(this);

    connect(tvwCategories, &QTreeWidget::currentItemChanged, this, &TfrmMain::tvwCategoriesChange);
    connect(mnuNewCategory2, &QAction::triggered, this, &TfrmMain::mnuNewCategoryClick);
    connect(mnuNewCategory, &QAction::triggered, this, &TfrmMain::mnuNewCategoryClick);
    connect(mnuNewSubCategory, &QAction::triggered, this, &TfrmMain::mnuNewSubCategoryClick);
    connect(mnuNewCollection, &QAction::triggered, this, &TfrmMain::mnuNewCollectionClick);
    connect(mnuDelete, &QAction::triggered, this, &TfrmMain::mnuDeleteClick);
    connect(mnuDeleteCollection, &QAction::triggered, this, &TfrmMain::mnuDeleteClick);
    connect(mnuImportFiles, &QAction::triggered, this, &TfrmMain::mnuImportFilesClick);
    connect(mnuImportFolder, &QAction::triggered, this, &TfrmMain::mnuImportFolderClick);
    connect(mnuHelp, &QAction::triggered, this, &TfrmMain::mnuHelpClick);
    connect(mnuAbout, &QAction::triggered, this, &TfrmMain::mnuAboutClick);
    connect(mnuDeleteSelectedRows, &QAction::triggered, this,
            &TfrmMain::mnuDeleteSelectedRowsClick);
    connect(btnCategoryView, &QToolButton::clicked, this, &TfrmMain::btnCategoryViewClick);
    connect(btnOptions, &QToolButton::clicked, this, &TfrmMain::btnOptionsClick);
    connect(btnInformation, &QToolButton::clicked, this, &TfrmMain::btnInformationClick);
    connect(StatusBar, &TStatusBar::DrawPanel, this, &TfrmMain::StatusBarDrawPanel);
    connect(grdTable, &TItemGrid::DblClick, this, &TfrmMain::grdTableDblClick);
    connect(grdTable, &TItemGrid::LoadingChanged, this, &TfrmMain::TableLoadingChanged);
}

void TfrmMain::RegisterStoredProps() {
    // In the order of applying and copying.
    auto column = [this](int index) -> TGridColumn& { return *grdTable->Column(index); };
    // "colName.Width": a column's property under the column's component name.
    auto name = [](int index, const char* property) {
        return ColumnName(index) + u'.' + QLatin1String(property);
    };
    auto width = [&](int index) {
        return IntegerProp(
            name(index, "Width"), [=] { return column(index).Width(); },
            [=](int v) { column(index).SetWidth(v); });
    };
    auto sorted = [&](int index) {
        return BooleanProp(
            name(index, "Sorted"), [=] { return column(index).Sorted(); },
            [=](bool v) { column(index).SetSorted(v); });
    };

    QList<TStoredProp> props;
    props << BooleanProp(
        QStringLiteral("btnCategoryView.Down"), [this] { return btnCategoryView->isChecked(); },
        [this](bool v) { btnCategoryView->setChecked(v); });
    props << BooleanProp(
        QStringLiteral("Panel1.Visible"), [this] { return !Panel1->isHidden(); },
        [this](bool v) { Panel1->setVisible(v); });
    props << IntegerProp(
        QStringLiteral("Panel1.Width"), [this] { return Panel1->maximumWidth(); },
        [this](int v) { Panel1->setFixedWidth(FittingPanelWidth(v)); });
    props << width(colAddedIndex) << width(colDurationIndex) << width(colExtensionIndex)
          << width(colNameIndex) << width(colPathIndex);
    props << EnumerationProp(
        name(colProgressIndex, "SlideCaptionLocation"),
        {QStringLiteral("clLeft"), QStringLiteral("clTop")},
        [=] { return int(column(colProgressIndex).SlideCaptionLocation()); },
        [=](int v) { column(colProgressIndex).SetSlideCaptionLocation(TSlideCaptionLocation(v)); });
    props << width(colSizeIndex);
    props << EnumerationProp(
        name(colTypeIndex, "Alignment"),
        {QStringLiteral("taLeftJustify"), QStringLiteral("taRightJustify"),
         QStringLiteral("taCenter")},
        [=] { return int(column(colTypeIndex).Alignment()); },
        [=](int v) { column(colTypeIndex).SetAlignment(TAlignment(v)); });
    props << sorted(colAddedIndex) << sorted(colDurationIndex) << sorted(colExtensionIndex)
          << sorted(colNameIndex);
    props << IntegerProp(
        name(colProgressIndex, "Position"), [=] { return column(colProgressIndex).Position(); },
        [=](int v) { column(colProgressIndex).SetPosition(v); });
    props << sorted(colSizeIndex);
    props << StringProp(
        name(colTypeIndex, "StyleClass"), [=] { return column(colTypeIndex).StyleClass(); },
        [=](const QString& v) { column(colTypeIndex).SetStyleClass(v); });
    fStorage->SetStoredProps(props);
}

TfrmMain::~TfrmMain() {
    // The storage copies the window's state if no accepted close copied it,
    // and writes frmMain.ini while the components still exist.
    fStorage.reset();
    SetConflictHandler({});
    // Normally done by the close handler; when the loop ended another way (the
    // error report's Close), the table and the tree are still written, and a
    // failure is reported once more rather than lost silently.
    if (!fClosed) {
        bool canClose = true;
        ReportErrors([&] { FormCloseQuery(canClose); });
    }
    // What the journal holds stays for the next start.
    CloseJournal(false);
    delete CurrentTable;
    CurrentTable = nullptr;
    ClearTreeItems(*tvwCategories);
    delete Tree;
    Tree = nullptr;
}

int TfrmMain::FittingPanelWidth(int width) const {
    // Within the window, whose stored placement has decided its size: a
    // panel wider than the window would force the window wider. The tree
    // keeps the splitter's least width, the grid its own least width too.
    const int least = Splitter1->MinSize();
    const int grid = qMax(least, grdTable->minimumSizeHint().width());
    const int most = this->width() - Splitter1->width() - grid;
    return qMax(least, qMin(width, most));
}

QString TfrmMain::CategoriesFileName() {
    return DataFolder + QStringLiteral("/categories.xml");
}

void TfrmMain::FormCreate() {
    DataFolder = ComputeDataFolder();
    // A state file that cannot be read is reported; start-up goes on.
    ReportErrors([this] { fStorage->SetFileName(DataFolder + QStringLiteral("/frmMain.ini")); });
    Tree = new TTree();
    ProgressBar->setParent(StatusBar);
    ProgressBar->hide();
    CurrentTable = new TCurrentTable(*grdTable);
    // Before the catalogue is read: what the last run left unwritten is
    // written first, so the tree and tables read next hold it.
    ReportErrors([this] { OpenJournal(); });
    if (QFileInfo::exists(CategoriesFileName()))
        LoadCategories();
    else {
        RememberAbsent(CategoriesFileName()); // one that appears later came from outside
        if (Journal)
            Journal->TreeBase(TFileDigest::Absent());
    }
}

void TfrmMain::OpenJournal() {
    if (DataFolder.isEmpty())
        return;
    fJournal = std::make_unique<TMainJournal>(DataFolder);
    CurrentTable->SetListener(fJournal.get());
    connect(fJournal.get(), &TMainJournal::WriteFailed, this, [this](const QString& why) {
        qWarning("%s", qUtf8Printable(why));
        StatusBar->SetPanelText(
            1, QStringLiteral("Changes cannot be kept in the journal (%1); they are saved as "
                              "usual when you switch collections or close.")
                   .arg(why));
    });
    connect(grdTable, &TItemGrid::RowsReordered, this, [](const std::vector<int>& order) {
        if (Journal)
            RecordChange(TRowsOrdered(Journal->ShownTable(), order));
    });
}

void TfrmMain::CloseJournal(bool everythingWritten) {
    if (!fJournal)
        return;
    // Emptied only when the files hold every change; otherwise the next start
    // replays what it holds.
    if (everythingWritten && Journal)
        Journal->Clear();
    if (CurrentTable)
        CurrentTable->SetListener(nullptr);
    fJournal.reset();
}

void TfrmMain::WatchTreeChanges() {
    // From here on every node added, removed, moved (a sort) or renamed is a
    // change of the tree, whichever command made it.
    QAbstractItemModel* model = tvwCategories->model();
    const auto changed = [this] { MarkTreeChanged(); };
    connect(model, &QAbstractItemModel::rowsInserted, this, changed);
    connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
    connect(model, &QAbstractItemModel::rowsMoved, this, changed);
    connect(model, &QAbstractItemModel::dataChanged, this, changed);
}

void TfrmMain::LoadCategories() {
    try {
        // Read here rather than by TTree::Load: what the file was is
        // remembered, and named in the journal.
        const QByteArray bytes = ReadRememberedFile(CategoriesFileName());
        if (Journal)
            Journal->TreeBase(TFileDigest::Of(bytes));
        Tree->LoadFromBytes(*fTreeView, bytes);
    } catch (const std::exception& e) {
        // The file could not be read completely: keep it before the partial
        // tree can ever be written over it, and say where it was kept.
        fCategoriesUnread = true;
        QString message = WithFileName(ErrorMessage(e), CategoriesFileName());
        if (!NotRegularFileReason(CategoriesFileName()).isEmpty()) {
            // No file at all (a folder, a pipe): there is nothing to copy, and
            // the tree is never written over it.
            message += QStringLiteral("\n\nIt is left as it is.");
            throw Exception(message);
        }
        try {
            const QString backup = KeepBackupCopy(CategoriesFileName());
            message += QStringLiteral("\n\nThe categories file was kept as \"%1\".")
                           .arg(QDir::toNativeSeparators(backup));
        } catch (const std::exception& copyError) {
            fCategoriesBackupOwed = true;
            message += QStringLiteral("\n\nThe categories file could not be kept as a backup (%1); "
                                      "it will not be written over until it can be.")
                           .arg(ErrorMessage(copyError));
        }
        throw Exception(message);
    }
}

void TfrmMain::FormCloseQuery(bool& CanClose) {
    CanClose = true;
    if (fClosed)
        return;
    // The entry playing keeps the position reached: the player writes it into
    // its row before the table is saved.
    if (frmPlayer)
        frmPlayer->SavePositionIfPlaying();
    // 1. The shown table is written first. Released only once everything is
    // written, so a failed close can be retried and nothing is released twice.
    bool kept = true;
    if (CurrentTable && CurrentTable->IsChanged()) {
        kept &= SaveOrRecover(
            TCurrentTable::TableFileName(CurrentTable->ID()), [] { CurrentTable->SaveIfChanged(); },
            [this](const QString& target) {
                grdTable->SaveToTextFile(target, u',', u'|', ekUnicode);
                CurrentTable->SetIsChanged(false);
            });
    }
    // 2. The tree, or no file when the tree is empty. A file that could not
    // be read stays as it is while the tree is empty: it is still the user's
    // catalogue, not an empty one. A tree that did not change in this run is
    // not written at all: the file holds it already, or another program (a
    // sync tool) has put a newer one there, which must not be reverted.
    const QString fileName = CategoriesFileName();
    if (Tree && fTreeChanged) {
        const bool empty = tvwCategories->topLevelItemCount() == 0;
        kept &= SaveOrRecover(
            fileName,
            [&] {
                if (fCategoriesBackupOwed && !empty) {
                    KeepBackupCopy(fileName);
                    fCategoriesBackupOwed = false;
                }
                // Changed outside too: the other program's file stays, the
                // tree goes beside it, and the user is told.
                if (!empty) {
                    WriteUnlessChangedOutside(fileName, [this](const QString& target) {
                        Tree->Save(*fTreeView, target);
                    });
                } else if (!fCategoriesUnread && QFileInfo::exists(fileName) &&
                           !ChangedOutside(fileName)) {
                    if (Journal)
                        Journal->TreeBase(TFileDigest::Absent(), 1000);
                    QFile::remove(fileName);
                }
            },
            [&](const QString& target) {
                if (!empty)
                    Tree->Save(*fTreeView, target);
            });
    }
    TellOfConflicts();
    // 3. Release the table and the registry. The journal is emptied once the
    // files (or, at a logout, recovery files) hold every change.
    CloseJournal(kept);
    delete CurrentTable;
    CurrentTable = nullptr;
    {
        // The items point at the records: no selection change may run on them.
        const QSignalBlocker blocker(tvwCategories);
        ClearTreeItems(*tvwCategories);
    }
    delete Tree;
    Tree = nullptr;
    fClosed = true;
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (grdTable->Loading()) {
        // The table is being read: the close runs once its rows are in (it
        // would otherwise find the grid empty under the old table's name).
        fCloseAfterLoad = true;
        event->ignore();
        return;
    }
    if (fImporting) {
        // The rows of the running import belong to the table shown: the close
        // stops the import, waits until it has ended, then runs.
        fCloseAfterImport = true;
        CancelImport();
        event->ignore();
        return;
    }
    bool canClose = true;
    // Where the user left off, taken while the tree is still there (a close
    // after the close handler has run finds it released and keeps the file).
    const bool wasOpen = !fClosed;
    TLastSession session =
        CaptureLastSession(*tvwCategories, CurrentTable ? CurrentTable->ID() : -1);
    CaptureViewState(session);
    const bool ok = ReportErrors([&] { FormCloseQuery(canClose); });
    if (!ok || !canClose) {
        event->ignore();
        return;
    }
    if (wasOpen)
        ReportErrors([&] { session.Save(TLastSession::FileName()); });
    event->accept(); // the storage copies the window's state
    QCoreApplication::quit();
}

void TfrmMain::showEvent(QShowEvent* event) {
    // The storage has applied the stored state already (before the window is visible).
    QMainWindow::showEvent(event);
    if (!fRecoveryToldOf) {
        fRecoveryToldOf = true;
        // Once the window is there to be seen behind the message.
        QMetaObject::invokeMethod(this, &TfrmMain::TellOfRecoveryFiles, Qt::QueuedConnection);
    }
    // Once the window is up: the last collection's table may take a moment.
    if (!fLastSessionRestored)
        QTimer::singleShot(0, this, [this] { ReportErrors([this] { RestoreLastSession(); }); });
}

void TfrmMain::TellOfRecoveryFiles() {
    if (DataFolder.isEmpty())
        return;
    // What the journal brought back from a run that ended without its close;
    // after a crash, told together with the crash and its report.
    const QString recovered = fJournal ? fJournal->RecoveryMessage() : QString();
    if (!TellOfCrash(this, recovered) && !recovered.isEmpty())
        ShowMessageBox(this, recovered, windowTitle(), TMessageIcon::Information);
    const QStringList files = RecoveryFiles(DataFolder);
    if (!files.isEmpty())
        ShowMessageBox(this, RecoveryNotice(files), windowTitle(), TMessageIcon::Warning);
}

void TfrmMain::TellOfConflicts() {
    if (fConflictNotices.isEmpty())
        return;
    const QString text = fConflictNotices.join(QStringLiteral("\n\n"));
    fConflictNotices.clear();
    ShowMessageBox(fClosed ? nullptr : this, text, QStringLiteral("Quendrix Sortelle"),
                   TMessageIcon::Warning);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tvwCategories->viewport() && event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::RightButton) {
            const QPoint pos = mouse->position().toPoint();
            ReportErrors([&] {
                tvwCategoriesMouseDown(mouse->button(), mouse->modifiers(), pos.x(), pos.y());
            });
            return true;
        }
        return false;
    }
    if (watched == Panel1 &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent)) {
        Splitter1->setVisible(!Panel1->isHidden());
        return false;
    }
    if (watched == grdTable->viewport()) {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            const bool acceptable = !TableBusy() && CurrentTable && CurrentTable->ID() != -1 &&
                                    drag->mimeData() && drag->mimeData()->hasUrls();
            bool anyLocal = false;
            if (acceptable)
                for (const QUrl& url : drag->mimeData()->urls())
                    anyLocal = anyLocal || url.isLocalFile();
            if (acceptable && anyLocal)
                drag->acceptProposedAction();
            else
                drag->ignore();
            return true;
        }
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            QStringList files;
            if (const QMimeData* data = drop->mimeData()) {
                // The list's own bytes: a name that is not UTF-8 is percent-encoded
                // there byte for byte, which the URLs made from it would lose.
                if (data->hasFormat(QStringLiteral("text/uri-list")))
                    files = LocalFilesOfUriList(data->data(QStringLiteral("text/uri-list")));
                else
                    for (const QUrl& url : data->urls())
                        if (url.isLocalFile())
                            files << url.toLocalFile();
            }
            if (files.isEmpty() || TableBusy() || !CurrentTable || CurrentTable->ID() == -1) {
                drop->ignore();
                return true;
            }
            drop->acceptProposedAction();
            // The import runs once the drop has been answered, so the file
            // manager is not kept waiting while the files are examined.
            QMetaObject::invokeMethod(
                this, [this, files] { ImportDroppedFiles(files); }, Qt::QueuedConnection);
            return true;
        }
        default:
            break;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::PopupMenu(QMenu* menu, const QPoint& globalPos) {
    if (PopupHandler()) {
        PopupHandler()(menu, globalPos);
        return;
    }
    menu->popup(globalPos);
}

// ---------------------------------------------------------------------------
// The category tree

void TfrmMain::tvwCategoriesMouseDown(Qt::MouseButton Button, Qt::KeyboardModifiers, int X, int Y) {
    if (Button != Qt::RightButton)
        return;
    ShowNodeMenu(tvwCategories->itemAt(X, Y), QCursor::pos());
}

void TfrmMain::tvwCategoriesChange(QTreeWidgetItem* Node, QTreeWidgetItem*) {
    const TNode* node = NodeOfItem(Node);
    if (!node || node->NodeType() != ntCollection || !CurrentTable)
        return;
    if (fImporting && node->ID() != CurrentTable->ID()) {
        // The import's rows belong to the collection shown.
        RestoreShownSelection();
        return;
    }
    if (grdTable->Loading()) {
        // A table is being read: the collection selected last is shown once
        // its rows are in (arrow keys through the tree go on answering).
        fSwitchAfterLoad = true;
        return;
    }
    fLoadingCaption = Node->text(0); // named in the status bar while a large table is read
    const bool ok = ReportErrors([&] { CurrentTable->SetID(node->ID()); });
    fLoadingCaption.clear();
    if (!ok) {
        // The shown table could not be written: it stays shown, and so does
        // its selection in the tree.
        RestoreShownSelection();
        return;
    }
    ShowTableStatus(Node);
    UpdateCollectionCommands();
    MissingFiles->TableShown();
    OutsideChanges->TableShown(TCurrentTable::TableFileName(CurrentTable->ID()));
    if (fCloseAfterLoad) {
        fCloseAfterLoad = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        return;
    }
    if (!fSwitchAfterLoad)
        return;
    // Another collection was selected while this one was read.
    fSwitchAfterLoad = false;
    ShowSelectedCollectionLater();
}

void TfrmMain::ShowSelectedCollectionLater() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!CurrentTable || fClosed || grdTable->Loading())
                return;
            QTreeWidgetItem* current = tvwCategories->currentItem();
            const TNode* now = NodeOfItem(current);
            if (now && now->NodeType() == ntCollection && now->ID() != CurrentTable->ID())
                tvwCategoriesChange(current, nullptr);
        },
        Qt::QueuedConnection);
}

bool TfrmMain::TableBusy() const {
    return fImporting || grdTable->Loading();
}

void TfrmMain::TableLoadingChanged(bool loading) {
    // The busy indication: a running bar in the status bar and the text.
    if (loading) {
        StatusBar->SetPanelText(0, QStringLiteral("Loading ..."));
        if (!fLoadingCaption.isEmpty())
            StatusBar->SetPanelText(1, fLoadingCaption);
        ProgressBar->setRange(0, 0);
        StatusBarDrawPanel(2, StatusBar->PanelRect(2));
        ProgressBar->show();
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    } else {
        ProgressBar->hide();
        ProgressBar->setRange(0, 100);
        StatusBar->SetPanelText(0, ItemsText(grdTable->RowCount()));
        QGuiApplication::restoreOverrideCursor();
    }
    UpdateCollectionCommands();
}

void TfrmMain::ShowTableStatus(QTreeWidgetItem* node) {
    StatusBar->SetPanelText(0, ItemsText(*grdTable));
    ShowCollectionCaption(node);
}

void TfrmMain::ShowCollectionCaption(QTreeWidgetItem* node) {
    QString caption = node->text(0);
    QString hint;
    if (CurrentTable->LastLoadIncomplete()) {
        if (!CurrentTable->LastReadError().isEmpty() && CurrentTable->LastBackupPath().isEmpty())
            hint = CurrentTable->LastReadError() +
                   QStringLiteral(". The table will not be written over it.");
        else if (CurrentTable->LastBackupPath().isEmpty())
            hint = QStringLiteral("The table could be read only in part; its file will not be "
                                  "written over until a backup copy of it can be made.");
        else
            hint = QStringLiteral(
                       "The table could be read only in part; the original was kept as \"%1\".")
                       .arg(QDir::toNativeSeparators(CurrentTable->LastBackupPath()));
        caption += QStringLiteral(": ") + hint;
    }
    StatusBar->SetPanelText(1, caption);
    StatusBar->setToolTip(hint);
}

void TfrmMain::RestoreShownSelection() {
    auto apply = [this] {
        if (!CurrentTable)
            return;
        QTreeWidgetItem* shown = FindItemOfNode(*tvwCategories, CurrentTable->ID());
        const QSignalBlocker blocker(tvwCategories);
        if (shown) {
            tvwCategories->setCurrentItem(shown);
            tvwCategories->scrollToItem(shown);
        } else {
            tvwCategories->setCurrentItem(nullptr);
            tvwCategories->clearSelection();
        }
        UpdateCollectionCommands();
    };
    apply();
    // A mouse press selects its row after the selection change has run: put
    // the selection back once more when that has happened.
    QMetaObject::invokeMethod(
        this,
        [this, apply] {
            if (!CurrentTable)
                return;
            const TNode* node = NodeOfItem(tvwCategories->currentItem());
            const QList<QTreeWidgetItem*> selected = tvwCategories->selectedItems();
            const bool stray =
                (node && node->NodeType() == ntCollection && node->ID() != CurrentTable->ID()) ||
                (selected.size() == 1 && selected.first() != tvwCategories->currentItem());
            if (stray)
                apply();
        },
        Qt::QueuedConnection);
}

void TfrmMain::tvwCategoriesCaptionChanged(const QPersistentModelIndex& index) {
    if (!index.isValid())
        return;
    QTreeWidgetItem* item = tvwCategories->itemFromIndex(index);
    if (!item)
        return;
    // Only the renamed node's level is sorted; the levels below keep their order.
    std::vector<std::int32_t> before = ChildIDs(*tvwCategories, item->parent());
    SortLevelByCaption(*tvwCategories, item->parent());
    std::vector<std::int32_t> after = ChildIDs(*tvwCategories, item->parent());
    if (before != after) {
        const TNode* parent = item->parent() ? NodeOfItem(item->parent()) : nullptr;
        RecordChange(
            TChildrenOrdered(parent ? parent->ID() : -1, std::move(before), std::move(after)));
    }
}

void TfrmMain::mnuNewCategoryClick() {
    ReportErrors([this] {
        if (TableBusy() || !Tree)
            return;
        const std::int32_t id = Tree->GenerateUniqueNodeID();
        TNode* record = Tree->CreateNode(id, ntCategory);
        // Always at the top level, also from a sub-category's menu; appended
        // last, not sorted in.
        QTreeWidgetItem* item = NewNodeItem(QStringLiteral("Category"), record);
        tvwCategories->addTopLevelItem(item);
        RecordNodeCreated(*tvwCategories, item);
        tvwCategories->setCurrentItem(item);
        tvwCategories->scrollToItem(item);
        tvwCategories->editItem(item, 0);
    });
}

void TfrmMain::NewChildNode(TNodeType nodeType, const QString& caption) {
    if (TableBusy() || !Tree || !CurrentTable)
        return;
    QTreeWidgetItem* parent = tvwCategories->currentItem();
    const TNode* parentNode = NodeOfItem(parent);
    if (!parent || !parentNode || parentNode->NodeType() == ntCollection)
        return;
    const std::int32_t id = Tree->GenerateUniqueNodeID();
    if (nodeType == ntCollection)
        SetAsideOrphanedTable(id); // raises when it cannot: no collection is made then
    TNode* record = Tree->CreateNode(id, nodeType);
    QTreeWidgetItem* item = NewNodeItem(caption, record);
    parent->addChild(item);
    RecordNodeCreated(*tvwCategories, item);
    // For a collection the selection change makes it the current table at once.
    tvwCategories->setCurrentItem(item);
    if (nodeType == ntCollection && tvwCategories->currentItem() == item)
        CurrentTable->SetID(id); // already current: changes nothing
    parent->setExpanded(true);
    tvwCategories->scrollToItem(item);
    tvwCategories->editItem(item, 0);
}

void TfrmMain::mnuNewSubCategoryClick() {
    ReportErrors([this] { NewChildNode(ntSubCategory, QStringLiteral("Sub category")); });
}

void TfrmMain::mnuNewCollectionClick() {
    ReportErrors([this] { NewChildNode(ntCollection, QStringLiteral("Collection")); });
}

void TfrmMain::mnuDeleteClick() {
    ReportErrors([this] {
        if (TableBusy() || !Tree || !CurrentTable)
            return;
        QTreeWidgetItem* item = tvwCategories->currentItem();
        const TNode* node = NodeOfItem(item);
        if (!item || !node)
            return;
        if (item->childCount() > 0) {
            DeleteNodeWithContents(item);
            return;
        }
        const std::int32_t id = node->ID();
        if (node->NodeType() == ntCollection && !ConfirmDeleteCollection(item, id))
            return;
        int entries = 0;
        DeleteNodes(item, TablesBelow(item, entries)); // uDeleteNodes.cpp
        UpdateCollectionCommands();
    });
}

// ---------------------------------------------------------------------------
// Toolbar, Information menu, status bar

void TfrmMain::btnCategoryViewClick() {
    Panel1->setVisible(btnCategoryView->isChecked());
}

void TfrmMain::btnOptionsClick() {
    if (frmOptions)
        frmOptions->exec();
}

void TfrmMain::btnInformationClick() {
    // Pressed from the keyboard (Space, Alt+I): the menu under the button,
    // not wherever the pointer happens to be.
    const QPoint pointer = QCursor::pos();
    const bool byPointer = btnInformation->rect().contains(btnInformation->mapFromGlobal(pointer));
    PopupMenu(pumInformation,
              byPointer ? pointer
                        : btnInformation->mapToGlobal(btnInformation->rect().bottomLeft()));
}

void TfrmMain::mnuHelpClick() {
    // Without a browser to show it, the page would fail to open in silence.
    const QUrl page = IntroductionPageUrl();
    if (!ShellOpenUrl(this, page))
        StatusBar->SetPanelText(
            1, QStringLiteral("No web browser could be started to show the introduction page (%1).")
                   .arg(page.toString()));
}

void TfrmMain::mnuAboutClick() {
    if (frmAbout)
        frmAbout->exec();
}

void TfrmMain::StatusBarDrawPanel(int Panel, const QRect& Rect) {
    if (Panel == 2 && ProgressBar->parentWidget() == StatusBar && ProgressBar->geometry() != Rect)
        ProgressBar->setGeometry(Rect);
    if (Panel == 2 && btnCancelImport) {
        // The import's Cancel button, right beside the bar.
        const QRect button(Rect.right() + 4, Rect.top(), btnCancelImport->width(), Rect.height());
        if (btnCancelImport->geometry() != button)
            btnCancelImport->setGeometry(button);
    }
}

// ---------------------------------------------------------------------------
// The grid's popup command and double-click

void TfrmMain::mnuDeleteSelectedRowsClick() {
    ReportErrors([this] {
        if (TableBusy())
            return;
        {
            // One repaint for all the rows, however many are selected.
            struct TUpdate {
                TItemGrid* Grid;
                ~TUpdate() { Grid->EndUpdate(); }
            } update{grdTable};
            grdTable->BeginUpdate();
            std::vector<int> selected;
            for (int i = 0; i < grdTable->RowCount(); ++i)
                if (grdTable->RowSelected(i))
                    selected.push_back(i);
            const TRowsDeleted deletion = RowsDeletion(*grdTable, selected);
            for (auto it = selected.rbegin(); it != selected.rend(); ++it)
                grdTable->DeleteRow(*it);
            if (!selected.empty())
                RecordChange(deletion);
        }
        // Marked changed even when nothing was deleted; with no collection
        // shown there is no table to mark.
        if (CurrentTable && CurrentTable->ID() != -1) {
            CurrentTable->SetIsChanged(true);
            RecordChange(TTableTouched(CurrentTable->ID()));
        }
        StatusBar->SetPanelText(0, ItemsText(*grdTable));
    });
}

void TfrmMain::grdTableDblClick() {
    ReportErrors([this] {
        // A missing file is told of, and may be located, before anything opens.
        if (frmPlayer)
            MissingFiles->AttachPlayer(*frmPlayer);
        if (!MissingFiles->ConfirmOpen())
            return;
        // A started playlist writes positions into the rows: the table changes.
        if (frmPlayer && frmPlayer->OpenEntry(*grdTable) && CurrentTable) {
            CurrentTable->SetIsChanged(true);
            RecordChange(TTableTouched(CurrentTable->ID()));
        }
    });
}

// Undo and redo of the catalogue's edits, cut, copy and paste of entries, and
// rows dragged onto a collection: through the window's keys and menus, with
// the rows' every field and the table files compared.
#include "common/TestMain.h"

#include "MainFixture.h"

#include "journal/uChanges.h"
#include "journal/uJournal.h"
#include "ui/grid/uTableTextFile.h"
#include "ui/main/uMainJournal.h"
#include "ui/main/uRowsTransfer.h"
#include "ui/main/uUndo.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QUndoStack>
#include <QUrl>

namespace {
enum class TAction {
    DeleteRows,
    Import,
    Rename,
    NewCollection,
    DeleteCollection,
    DeleteCategory,
    Sort,
    CopyPaste,
    Cut
};

// A row's every field, exactly (numbers as their bits).
QString Dump(const TEntryValues& e) {
    QStringList parts;
    for (const QString& t : e.Texts)
        parts << t;
    parts << QString::number(e.CurrentPosition, 'a') << QString::number(e.Progress, 'a')
          << QString::number(e.Added, 'a') << QString::number(e.Type)
          << (e.AddedText.isNull() ? QStringLiteral("<none>") : e.AddedText);
    return parts.join(u'|');
}

QStringList Dump(const TRowStore& rows) {
    QStringList lines;
    for (int i = 0; i < rows.RowCount(); ++i)
        lines << Dump(TEntryValues::FromRow(rows.Row(i)));
    return lines;
}

// The lines of a table file as they are written.
QStringList FileLines(const QString& path) {
    const QByteArray bytes = TMainFixture::ReadAll(path);
    QStringDecoder decode(QStringDecoder::Utf16LE, QStringDecoder::Flag::Stateless);
    QString text = decode(bytes);
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    lines.removeAll(QString());
    return lines;
}
} // namespace

class TestUndo : public QObject {
    Q_OBJECT
    TMainFixture f;
    QTreeWidgetItem* fMusic = nullptr;
    QTreeWidgetItem* fJazz = nullptr;
    QTreeWidgetItem* fBlues = nullptr;

    TUndo& U() { return *f.W().Undo; }
    TRowsTransfer& X() { return *f.W().RowsTransfer; }

    // Music with Jazz (4 entries, every field set) and Blues (1 entry), Jazz
    // shown, both written.
    void Catalogue() {
        f.Start();
        fMusic = f.AddNode(nullptr, QStringLiteral("Music"), ntCategory);
        fJazz = f.AddNode(fMusic, QStringLiteral("Jazz"), ntCollection);
        fBlues = f.AddNode(fMusic, QStringLiteral("Blues"), ntCollection);
        fMusic->setExpanded(true);
        f.LeftClick(fBlues);
        Fill({QStringLiteral("/media/b/one.mp3")});
        f.LeftClick(fJazz); // Blues written
        Fill({QStringLiteral("/media/a/four, \"quoted\".mkv"), QStringLiteral("/media/a/two.mp3"),
              QStringLiteral("/media/a/ünï.flac"), QStringLiteral("/media/a/one.avi")});
        f.LeftClick(fBlues);
        f.LeftClick(fJazz); // Jazz written
        QCOMPARE(CurrentTable->ID(), TMainFixture::IdOf(fJazz));
        QVERIFY(!U().Stack().canUndo());
        f.Reports.clear();
        f.Messages.clear();
    }
    void Fill(const QStringList& paths) {
        for (const QString& path : paths) {
            const int row = f.G().AddRow(1);
            f.G().SetCells(colPathIndex, row, path);
            f.G().SetCells(colNameIndex, row, QFileInfo(path).completeBaseName());
            f.G().SetCells(colExtensionIndex, row, QFileInfo(path).suffix());
            f.G().Cell(colCurrentPositionIndex, row).SetAsFloat(12.5 + row);
            f.G().Cell(colProgressIndex, row).SetAsInteger(10 * row + 7);
            f.G().Cell(colAddedIndex, row).SetAsDateTime(45000.0 + row);
            f.G().Cell(colTypeIndex, row).SetAsInteger(2);
            f.G().SetCells(colDurationIndex, row, QStringLiteral("00:03:1%1").arg(row));
            f.G().SetCells(colSizeIndex, row, QStringLiteral("1.%1").arg(row));
        }
        CurrentTable->SetIsChanged(true);
    }

    void Focus(QWidget* widget) {
        f.W().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&f.W()));
        widget->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), widget);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers mods) {
        Focus(&f.G());
        QTest::keyClick(&f.G(), key, mods);
        QCoreApplication::processEvents();
    }
    void UndoKey() { Key(Qt::Key_Z, Qt::ControlModifier); }
    void RedoKey() { Key(Qt::Key_Y, Qt::ControlModifier); }
    void RedoKey2() { Key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }
    void Select(const std::vector<int>& rows) {
        for (int i = 0; i < f.G().RowCount(); ++i)
            f.G().SetRowSelected(i, std::find(rows.begin(), rows.end(), i) != rows.end());
    }

    // The tree (captions, IDs, order) and every collection's rows: the
    // shown one's from the grid, the others' from their files.
    QString Snapshot() {
        QStringList out;
        for (QTreeWidgetItemIterator it(&f.T()); *it; ++it) {
            const TNode* node = NodeOfItem(*it);
            QString path;
            for (QTreeWidgetItem* p = *it; p; p = p->parent())
                path.prepend(p->text(0) + u'/');
            out << QStringLiteral("%1 #%2 t%3").arg(path).arg(node->ID()).arg(node->NodeType());
            if (node->NodeType() != ntCollection)
                continue;
            if (CurrentTable->ID() == node->ID()) {
                out << Dump(f.G().Rows());
            } else {
                TRowStore rows;
                const QString file = TCurrentTable::TableFileName(node->ID());
                if (QFileInfo::exists(file))
                    ReadTableBytes(rows, TMainFixture::ReadAll(file));
                out << Dump(rows);
            }
        }
        return out.join(u'\n');
    }

    void Do(TAction action) {
        switch (action) {
        case TAction::DeleteRows:
            Select({1, 3});
            f.W().mnuDeleteSelectedRows->trigger();
            break;
        case TAction::Import: {
            const QStringList files{TMainFixture::MakeFile(QStringLiteral("x.mp3"), 10),
                                    TMainFixture::MakeFile(QStringLiteral("y.txt"), 20),
                                    TMainFixture::MakeFile(QStringLiteral("z.mp3"), 30)};
            f.DialogFiles = files;
            f.W().mnuImportFiles->trigger();
            break;
        }
        case TAction::Rename:
            f.T().editItem(fBlues, 0);
            f.FinishEdit(QStringLiteral("Klezmer")); // the level is sorted then
            break;
        case TAction::NewCollection:
            f.T().setCurrentItem(fMusic);
            f.W().mnuNewCollection->trigger();
            f.FinishEdit(QString(), true);
            break;
        case TAction::DeleteCollection:
            f.T().setCurrentItem(fBlues);
            f.W().mnuDelete->trigger();
            break;
        case TAction::DeleteCategory:
            f.T().setCurrentItem(fMusic);
            f.W().mnuDelete->trigger();
            break;
        case TAction::Sort:
            f.G().ClickHeader(colNameIndex);
            break;
        case TAction::CopyPaste:
            Select({0, 2});
            Key(Qt::Key_C, Qt::ControlModifier);
            f.LeftClick(fBlues);
            Key(Qt::Key_V, Qt::ControlModifier);
            break;
        case TAction::Cut:
            Select({0, 3});
            Key(Qt::Key_X, Qt::ControlModifier);
            break;
        }
        QCoreApplication::processEvents();
    }

private Q_SLOTS:
    void initTestCase() { f.InstallSeams(); }
    void cleanup() { f.Stop(); }

    // Each kind of change is one step: undone by Ctrl+Z, done again by Ctrl+Y
    // and by Ctrl+Shift+Z, the catalogue each time exactly as it was.
    void undoAndRedoEachKindOfChange_data() {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("undoText");
        QTest::newRow("rows deleted") << int(TAction::DeleteRows) << "Undo Delete Rows";
        QTest::newRow("import") << int(TAction::Import) << "Undo Import";
        QTest::newRow("rename and its sort") << int(TAction::Rename) << "Undo Rename";
        QTest::newRow("new collection") << int(TAction::NewCollection) << "Undo New Collection";
        QTest::newRow("collection deleted") << int(TAction::DeleteCollection) << "Undo Delete";
        QTest::newRow("category deleted with its contents")
            << int(TAction::DeleteCategory) << "Undo Delete";
        QTest::newRow("header sort") << int(TAction::Sort) << "Undo Sort";
        QTest::newRow("copy and paste") << int(TAction::CopyPaste) << "Undo Paste";
        QTest::newRow("cut") << int(TAction::Cut) << "Undo Cut";
    }
    void undoAndRedoEachKindOfChange() {
        QFETCH(int, action);
        QFETCH(QString, undoText);
        Catalogue();
        const QString before = Snapshot();
        Do(TAction(action));
        const QString after = Snapshot();
        QVERIFY(after != before);
        QCOMPARE(U().actUndo->text(), undoText);
        QCOMPARE(U().Stack().count(), 1);

        UndoKey();
        QCOMPARE(Snapshot(), before);
        QCOMPARE(U().actRedo->text(), QString(undoText).replace(0, 4, QStringLiteral("Redo")));
        QVERIFY(!U().actUndo->isEnabled());
        RedoKey();
        QCOMPARE(Snapshot(), after);
        UndoKey();
        QCOMPARE(Snapshot(), before);
        RedoKey2();
        QCOMPARE(Snapshot(), after);
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
        QVERIFY(f.Messages.isEmpty());
    }

    // Steps in two collections: each undo shows its collection first (an
    // ordinary switch, writing the one shown), in the reverse order.
    void aChainAcrossSwitches() {
        Catalogue();
        const QString s0 = Snapshot();
        Do(TAction::DeleteRows);
        const QString s1 = Snapshot();
        f.LeftClick(fBlues);
        f.DialogFiles = {TMainFixture::MakeFile(QStringLiteral("new.mp3"), 5)};
        f.W().mnuImportFiles->trigger();
        QCoreApplication::processEvents();
        f.LeftClick(fJazz);
        const QString s2 = Snapshot();
        QCOMPARE(U().Stack().count(), 2);

        UndoKey();
        QCOMPARE(CurrentTable->ID(), TMainFixture::IdOf(fBlues)); // switched to undo there
        QCOMPARE(Snapshot(), s1);
        UndoKey();
        QCOMPARE(CurrentTable->ID(), TMainFixture::IdOf(fJazz));
        QCOMPARE(Snapshot(), s0);
        // The deleted rows are selected where they stand again.
        QVERIFY(f.G().RowSelected(1) && f.G().RowSelected(3) && !f.G().RowSelected(0));
        RedoKey();
        QCOMPARE(Snapshot(), s1);
        RedoKey();
        QCOMPARE(CurrentTable->ID(), TMainFixture::IdOf(fBlues));
        QCOMPARE(Snapshot(), s2);
        // A new edit after an undo drops what could be redone.
        UndoKey();
        Do(TAction::Sort);
        QVERIFY(!U().Stack().canRedo());
        QCOMPARE(U().actUndo->text(), QStringLiteral("Undo Sort"));
    }

    // The grid's menu shows the commands with what they would undo.
    void theGridsMenuShowsTheCommands() {
        Catalogue();
        Do(TAction::DeleteRows);
        QStringList texts;
        for (QAction* a : f.W().pumTable->actions())
            if (!a->isSeparator())
                texts << a->text();
        QCOMPARE(texts.mid(0, 5),
                 (QStringList{"Undo Delete Rows", "Redo", "Cut", "Copy", "Paste"}));
        QVERIFY(texts.contains(QStringLiteral("Delete Selected Rows")));
        QCOMPARE(U().actUndo->shortcut(), QKeySequence(QKeySequence::Undo));
        QCOMPARE(U().actRedo->shortcuts().size(), 2);
    }

    // Cut in one collection, paste in another: every field arrives, the
    // table file's lines byte for byte those the entries had; a copy pasted
    // where the entry is already adds only the others and tells the rest.
    void cutAndPasteMoveEveryField() {
        Catalogue();
        const QStringList jazzLines = FileLines(TCurrentTable::TableFileName(IdOf(fJazz)));
        QCOMPARE(jazzLines.size(), 4);
        Select({1, 2});
        Key(Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(f.G().RowCount(), 2);
        f.LeftClick(fBlues);
        Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.Panel(0), QStringLiteral("2 items added."));
        f.LeftClick(fJazz); // Blues written
        const QStringList blues = FileLines(TCurrentTable::TableFileName(IdOf(fBlues)));
        QCOMPARE(blues.size(), 3);
        QCOMPARE(blues.mid(1), jazzLines.mid(1, 2));

        // Copy two rows, one of which Blues holds now: one added, one told.
        Select({0, 1});
        Key(Qt::Key_C, Qt::ControlModifier);
        f.LeftClick(fBlues);
        Select({});
        f.G().SetCells(colPathIndex, 1, QStringLiteral("/media/a/one.avi"));
        Key(Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(f.Panel(0), QStringLiteral("1 items added."));
        QCOMPARE(f.Panel(1), QStringLiteral("1 duplicates found and discarded."));
    }
    static std::int32_t IdOf(const QTreeWidgetItem* item) { return TMainFixture::IdOf(item); }

    // What the clipboard holds, as another program's reader sees it; files
    // from a file manager pasted into the grid are imported.
    void theClipboardCarriesFilesAndPaths() {
        Catalogue();
        Select({1, 2});
        Key(Qt::Key_C, Qt::ControlModifier);
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data);
        QVERIFY(data->hasFormat(TRowsTransfer::MimeType()));
        QCOMPARE(data->urls(),
                 (QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/media/a/two.mp3")),
                              QUrl::fromLocalFile(QStringLiteral("/media/a/ünï.flac"))}));
        QVERIFY(data->data(QStringLiteral("text/uri-list")).contains("file:///media/a/two.mp3"));
        QCOMPARE(data->text(), QStringLiteral("/media/a/two.mp3\n/media/a/ünï.flac"));

        auto* files = new QMimeData;
        files->setUrls({QUrl::fromLocalFile(TMainFixture::MakeFile(QStringLiteral("p/q.mp3"), 3)),
                        QUrl::fromLocalFile(TMainFixture::MakeFile(QStringLiteral("p/r.txt"), 4))});
        QGuiApplication::clipboard()->setMimeData(files);
        Key(Qt::Key_V, Qt::ControlModifier);
        QTRY_COMPARE(f.G().RowCount(), 6);
        QCOMPARE(f.G().Cells(colNameIndex, 5), QStringLiteral("r"));
        QCOMPARE(U().actUndo->text(), QStringLiteral("Undo Import"));
    }

    // Rows dropped on a collection in the tree: a move by default (and with
    // Shift), a copy with Ctrl, the pointer saying which; the collection
    // shown stays shown, and Undo takes the whole drop back.
    void dragRowsOntoACollection_data() {
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("copy");
        QTest::newRow("no key: move") << int(Qt::NoModifier) << false;
        QTest::newRow("Shift: move") << int(Qt::ShiftModifier) << false;
        QTest::newRow("Ctrl: copy") << int(Qt::ControlModifier) << true;
    }
    void dragRowsOntoACollection() {
        QFETCH(int, modifiers);
        QFETCH(bool, copy);
        Catalogue();
        const QStringList jazzLines = FileLines(TCurrentTable::TableFileName(IdOf(fJazz)));
        const QString before = Snapshot();
        Select({0, 3});
        std::unique_ptr<QMimeData> data(X().SelectedRowsData(false));
        QVERIFY(data);
        const QPoint at = f.T().visualItemRect(fBlues).center();
        const auto mods = Qt::KeyboardModifiers(modifiers);
        QWidget* viewport = f.T().viewport();
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton,
                              mods);
        QApplication::sendEvent(viewport, &enter);
        QDragMoveEvent move(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, mods);
        QApplication::sendEvent(viewport, &move);
        QVERIFY(move.isAccepted());
        QCOMPARE(move.dropAction(), copy ? Qt::CopyAction : Qt::MoveAction);
        // Not on the collection shown, nor on a category.
        QDragMoveEvent onJazz(f.T().visualItemRect(fJazz).center(), Qt::CopyAction | Qt::MoveAction,
                              data.get(), Qt::LeftButton, mods);
        QApplication::sendEvent(viewport, &onJazz);
        QVERIFY(!onJazz.isAccepted());
        QDropEvent drop(at, Qt::CopyAction | Qt::MoveAction, data.get(), Qt::LeftButton, mods);
        QApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
        QVERIFY2(f.Reports.isEmpty(), qPrintable(f.Reports.join(u'\n')));
        QVERIFY2(f.Messages.isEmpty(), qPrintable(f.Messages.value(0).Text));

        QCOMPARE(CurrentTable->ID(), IdOf(fJazz));
        QCOMPARE(f.G().RowCount(), copy ? 4 : 2);
        QCOMPARE(f.Panel(1), copy ? QStringLiteral("2 entries copied to \"Blues\".")
                                  : QStringLiteral("2 entries moved to \"Blues\"."));
        const QStringList blues = FileLines(TCurrentTable::TableFileName(IdOf(fBlues)));
        QCOMPARE(blues.size(), 3);
        QCOMPARE(blues.at(1), jazzLines.at(0));
        QCOMPARE(blues.at(2), jazzLines.at(3));
        QCOMPARE(U().actUndo->text(),
                 copy ? QStringLiteral("Undo Copy") : QStringLiteral("Undo Move"));
        // Undone where the last change to undo was made: a copy in Blues,
        // a move's deletion in Jazz.
        UndoKey();
        QCOMPARE(Snapshot(), before);
        QCOMPARE(CurrentTable->ID(), copy ? IdOf(fBlues) : IdOf(fJazz));
    }

    // A move whose switch is refused (the collection shown cannot be
    // written) leaves every row where it was.
    void aMoveThatCannotSwitchMovesNothing() {
        Catalogue();
        const QString before = Snapshot();
        Select({0, 3});
        std::unique_ptr<QMimeData> data(X().SelectedRowsData(false));
        SetWriteFaultHook([](const QString&, qint64) { return QStringLiteral("disk full"); });
        const bool moved = X().DropOnCollection(*data, IdOf(fBlues), false);
        SetWriteFaultHook({});
        QVERIFY(!moved);
        QCOMPARE(f.Reports.size(), 1);
        QCOMPARE(CurrentTable->ID(), IdOf(fJazz));
        QCOMPARE(Snapshot(), before);
        QVERIFY(f.G().RowSelected(0) && f.G().RowSelected(3));
    }

    // A category with nodes: the question counts what goes; No keeps it all.
    void deletingACategoryWithContentsAsks() {
        Catalogue();
        const QString before = Snapshot();
        const std::int32_t jazz = IdOf(fJazz);
        f.Answer = false;
        f.T().setCurrentItem(fMusic);
        f.W().mnuDelete->trigger();
        QCOMPARE(f.Questions,
                 QStringList{QStringLiteral(
                     "Delete: The category \"Music\" holds 2 nodes with 5 entries.\r\n\r\n"
                     "Delete it with everything in it? The files themselves are not deleted.")});
        QCOMPARE(Snapshot(), before);
        QVERIFY(!U().Stack().canUndo());
        f.Answer = true;
        f.W().mnuDelete->trigger();
        QCOMPARE(f.T().topLevelItemCount(), 0);
        QVERIFY(!QFileInfo::exists(TCurrentTable::TableFileName(jazz)));
    }

    // A step whose rows are no longer as it left them (a sort that a switch
    // did not keep) is refused and told; nothing changes.
    void aStepThatNoLongerFitsIsRefused() {
        Catalogue();
        Do(TAction::Sort);
        f.LeftClick(fBlues);
        f.LeftClick(fJazz); // read again in the file's order: the sort was not kept
        const QString now = Snapshot();
        UndoKey();
        QCOMPARE(Snapshot(), now);
        QCOMPARE(f.Messages.size(), 1);
        QVERIFY(f.Messages.at(0).Text.contains(QStringLiteral("no longer as this step left them")));
        QVERIFY(!U().Stack().canUndo());
    }

    // A press on a selected row that moves on starts a drag of the rows; one
    // that does not move selects that row alone at the release, as before.
    void aPressOnTheSelectionDragsIt() {
        Catalogue();
        QObject::disconnect(&f.G(), &TItemGrid::DragRows, nullptr, nullptr);
        QSignalSpy drags(&f.G(), &TItemGrid::DragRows);
        Select({1, 2});
        const QPoint at = f.G().CellRect(colNameIndex, 1).center();
        QTest::mousePress(f.G().viewport(), Qt::LeftButton, {}, at);
        QVERIFY(f.G().RowSelected(1) && f.G().RowSelected(2));
        QMouseEvent move(QEvent::MouseMove, at + QPoint(0, 30),
                         f.G().viewport()->mapToGlobal(at + QPoint(0, 30)), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f.G().viewport(), &move);
        QCOMPARE(drags.size(), 1);
        QTest::mouseRelease(f.G().viewport(), Qt::LeftButton, {}, at + QPoint(0, 30));
        QVERIFY(f.G().RowSelected(1) && f.G().RowSelected(2));

        QTest::mouseClick(f.G().viewport(), Qt::LeftButton, {}, at);
        QCOMPARE(drags.size(), 1);
        QVERIFY(f.G().RowSelected(1) && !f.G().RowSelected(2));
    }

    // The player's positions and the double-click's mark are no steps.
    void playbackIsNoStep() {
        Catalogue();
        TRowsEdit edit(f.G().Rows(), {0});
        f.G().Cell(colProgressIndex, 0).SetAsInteger(55);
        edit.Record(TRowsChanged::PlaybackWhat());
        RecordChange(TTableTouched(CurrentTable->ID()));
        QCoreApplication::processEvents();
        QVERIFY(!U().Stack().canUndo());
    }
};

SORTELLE_TEST_MAIN(TestUndo)
#include "tst_undo.moc"

#pragma once
// The program's windows made, shown and closed in the test process, and the
// tree's nodes looked up or added as a test sets a catalogue up.

#include "app/uProgram.h"
#include "model/uProjectClasses.h"
#include "ui/main/uMain.h"
#include "ui/main/uTreeViewAdapter.h"

#include <QCoreApplication>
#include <QTest>
#include <QTreeWidget>

namespace program_windows {

// The windows created in the program's order, the main window shown.
inline void Start() {
    CreateWindows();
    frmMain->show();
    QVERIFY(QTest::qWaitForWindowExposed(frmMain));
    QCoreApplication::processEvents();
}
// Whether the main window closed (a close that cannot write keeps it open).
inline bool CloseMain() {
    frmMain->close();
    QCoreApplication::processEvents();
    return !frmMain->isVisible();
}
// A node of the tree by its caption, at any depth; nullptr when none.
inline QTreeWidgetItem* Find(const QString& caption) {
    const auto items =
        frmMain->tvwCategories->findItems(caption, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}
// A node added below `parent` (nullptr: the top level), with the next free ID
// unless one is given.
inline QTreeWidgetItem* Add(QTreeWidgetItem* parent, const QString& caption, TNodeType type,
                            int id = -1) {
    if (id < 0)
        id = Tree->GenerateUniqueNodeID();
    return static_cast<QTreeWidgetItem*>(
        frmMain->TreeView().AddNode(parent, caption, Tree->CreateNode(id, type)));
}

} // namespace program_windows

#pragma once
// The hint in the empty category tree, so that a first start does not show a
// blank panel: "Right-click here, or press the Menu key, to create your first
// category." It lies over the tree's viewport while the tree holds no node and
// lets every click through to the tree.

#include <QLabel>

class QTreeWidget;

// A hint over a view's viewport: centred, wrapped, in the placeholder text's
// colour, and never in the way of a click or the focus.
void StyleAsViewportHint(QLabel& hint);

class TTreeHint : public QLabel {
    Q_OBJECT
public:
    explicit TTreeHint(QTreeWidget& tree);
    static QString HintText();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Follow();
    QTreeWidget& fTree;
};

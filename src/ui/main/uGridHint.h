#pragma once
// The hint in the grid of an empty collection, so that a new collection does
// not show a blank table: "Drop files or folders here, or press Ctrl+I". It
// lies over the grid's viewport while a collection is shown that holds no
// entry, and lets every click and drop through to the grid.

#include <QLabel>
#include <functional>

class TItemGrid;

class TGridHint : public QLabel {
    Q_OBJECT
public:
    // `collectionShown` tells whether the grid shows a collection at all.
    TGridHint(TItemGrid& grid, std::function<bool()> collectionShown);
    static QString HintText();
    // Shown or hidden as the grid and the collection shown are now.
    void Follow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TItemGrid& fGrid;
    std::function<bool()> fCollectionShown;
};

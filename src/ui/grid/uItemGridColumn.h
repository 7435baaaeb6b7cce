#pragma once
// The grid's column objects under their component names (colPath, colName,
// ...): the attributes the window-state file keeps and the header shows.

#include "ui/grid/uGridColumns.h"

#include <QString>

class TItemGrid;

// A column of the grid, as the windows address it.
class TGridColumn {
public:
    virtual ~TGridColumn() = default;
    virtual QString Name() const = 0;
    virtual int Index() const = 0;
    virtual int Width() const = 0;
    virtual void SetWidth(int Value) = 0; // below 8 becomes 8
    virtual int Position() const = 0;     // display position, from the left
    virtual void SetPosition(int Value) = 0;
    virtual bool Visible() const = 0;
    virtual void SetVisible(bool Value) = 0;
    virtual bool Sorted() const = 0;
    virtual void SetSorted(bool Value) = 0; // true clears the mark on every other column
    virtual TSlideCaptionLocation SlideCaptionLocation() const = 0;
    virtual void SetSlideCaptionLocation(TSlideCaptionLocation Value) = 0;
    virtual TAlignment Alignment() const = 0;
    virtual void SetAlignment(TAlignment Value) = 0;
    virtual QString StyleClass() const = 0;
    virtual void SetStyleClass(const QString& Value) = 0;
};

// The grid's own columns, made from their row of ColumnDefs. Width, position
// and visibility are the header's; the sorted mark is the grid's.
class TItemGridColumn : public TGridColumn {
public:
    TItemGridColumn(TItemGrid* grid, int index);
    virtual TCellKind CellKind() const = 0;

    QString Name() const override { return fName; }
    int Index() const override { return fIndex; }
    int Width() const override;
    void SetWidth(int Value) override;
    int Position() const override;
    void SetPosition(int Value) override;
    bool Visible() const override;
    void SetVisible(bool Value) override;
    bool Sorted() const override;
    void SetSorted(bool Value) override;
    TSlideCaptionLocation SlideCaptionLocation() const override { return fSlideCaptionLocation; }
    void SetSlideCaptionLocation(TSlideCaptionLocation Value) override {
        fSlideCaptionLocation = Value;
    }
    TAlignment Alignment() const override { return fAlignment; }
    void SetAlignment(TAlignment Value) override;
    QString StyleClass() const override { return fStyleClass; }
    void SetStyleClass(const QString& Value) override { fStyleClass = Value; }

    QString Caption() const { return fCaption; }
    QString Hint() const { return fHint; }
    void SetHint(const QString& Value) { fHint = Value; }
    TSortType SortType() const { return fSortType; }
    bool FixedSize() const { return fFixedSize; }
    // The direction the column sorts in when it next takes the sorted mark.
    bool Ascending() const { return fAscending; }

private:
    friend class TItemGrid;
    TItemGrid* fGrid;
    int fIndex;
    QString fName;
    QString fCaption;
    QString fHint;
    TSortType fSortType;
    int fWidth;
    bool fFixedSize;
    bool fAscending = true;
    TSlideCaptionLocation fSlideCaptionLocation = clTop;
    TAlignment fAlignment;
    QString fStyleClass;
};

class TTextColumn : public TItemGridColumn {
public:
    using TItemGridColumn::TItemGridColumn;
    TCellKind CellKind() const override { return ckText; }
};
class TNumberColumn : public TItemGridColumn {
public:
    using TItemGridColumn::TItemGridColumn;
    TCellKind CellKind() const override { return ckFloat; }
};
class TProgressColumn : public TItemGridColumn {
public:
    using TItemGridColumn::TItemGridColumn;
    TCellKind CellKind() const override { return ckFloat; }
};
class TImageColumn : public TItemGridColumn {
public:
    using TItemGridColumn::TItemGridColumn;
    TCellKind CellKind() const override { return ckInteger; }
};
class TDateColumn : public TItemGridColumn {
public:
    using TItemGridColumn::TItemGridColumn;
    TCellKind CellKind() const override { return ckDate; }
};

#pragma once
// The grid's nine columns in their fixed index order, which is also the order
// of a table file's fields: the one place that names them, says what their
// cells store and how each column looks when the grid is created.

#include <QString>

#include <array>

enum TColumnIndex : int {
    colPathIndex = 0,
    colCurrentPositionIndex = 1,
    colNameIndex = 2,
    colTypeIndex = 3,
    colProgressIndex = 4,
    colExtensionIndex = 5,
    colAddedIndex = 6,
    colDurationIndex = 7,
    colSizeIndex = 8,
};
constexpr int ColumnCount = 9;

enum TSortType { stAlphabetic, stNumeric, stDate };
enum TSlideCaptionLocation { clLeft, clTop };
enum TAlignment { taLeftJustify, taRightJustify, taCenter };

// The column classes; the kind decides what a cell stores and how it is drawn.
enum class TColumnKind { Text, Number, Image, Progress, Date };

// What a cell of a column stores.
enum TCellKind { ckText, ckFloat, ckInteger, ckDate };

struct TColumnDef {
    const char16_t* Name;    // the component name, e.g. u"colPath"
    const char16_t* Caption; // the header's text
    const char16_t* Hint;    // the header's tooltip, empty for none
    TColumnKind Kind;
    TSortType SortType;
    int Position; // display position, counted from the left
    bool Visible;
    int Width;
    bool FixedSize; // the user cannot drag its border
    TAlignment Alignment;
};

// clang-format off
inline constexpr std::array<TColumnDef, ColumnCount> ColumnDefs = {{
    {u"colPath",            u"Path",           u"",           TColumnKind::Text,     stAlphabetic, 1, false, 80,  false, taLeftJustify},
    {u"colCurrentPosition", u"Video Position", u"",           TColumnKind::Number,   stNumeric,    2, false, 80,  false, taLeftJustify},
    {u"colName",            u"Name",           u"",           TColumnKind::Text,     stAlphabetic, 3, true,  120, false, taLeftJustify},
    {u"colType",            u"Type",           u"",           TColumnKind::Image,    stNumeric,    4, true,  30,  true,  taCenter},
    {u"colProgress",        u"Progress",       u"",           TColumnKind::Progress, stNumeric,    0, true,  80,  false, taLeftJustify},
    {u"colExtension",       u"Extension",      u"",           TColumnKind::Text,     stAlphabetic, 5, true,  35,  false, taLeftJustify},
    {u"colAdded",           u"Added",          u"",           TColumnKind::Date,     stDate,       6, true,  80,  false, taLeftJustify},
    {u"colDuration",        u"Duration",       u"",           TColumnKind::Text,     stAlphabetic, 7, true,  60,  false, taLeftJustify},
    {u"colSize",            u"Size",           u"Size in MB", TColumnKind::Text,     stAlphabetic, 8, true,  40,  false, taLeftJustify},
}};
// clang-format on

// The component name of a column: ColumnName(colPathIndex) is "colPath".
inline QString ColumnName(int index) {
    return QString::fromUtf16(ColumnDefs[index].Name);
}

constexpr TCellKind CellKindFor(TColumnKind kind) {
    switch (kind) {
    case TColumnKind::Text:
        return ckText;
    case TColumnKind::Number:
    case TColumnKind::Progress:
        return ckFloat;
    case TColumnKind::Image:
        return ckInteger;
    case TColumnKind::Date:
        return ckDate;
    }
    return ckText;
}

// A row keeps its texts in slots, one for each text column in index order.
constexpr int TextSlotCount = [] {
    int n = 0;
    for (const TColumnDef& c : ColumnDefs)
        n += CellKindFor(c.Kind) == ckText;
    return n;
}();

inline constexpr std::array<TCellKind, ColumnCount> CellKindOf = [] {
    std::array<TCellKind, ColumnCount> kinds{};
    for (int i = 0; i < ColumnCount; ++i)
        kinds[i] = CellKindFor(ColumnDefs[i].Kind);
    return kinds;
}();

// Which text slot of a row each column uses (-1: not a text column).
inline constexpr std::array<int, ColumnCount> TextSlotOf = [] {
    std::array<int, ColumnCount> slots{};
    int next = 0;
    for (int i = 0; i < ColumnCount; ++i)
        slots[i] = CellKindOf[i] == ckText ? next++ : -1;
    return slots;
}();

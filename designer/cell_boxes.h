#pragma once

#include <QString>

#include <array>

namespace sealora {

// One character box of the designer's 6 x 6 grid. The grid is laid out like
// the seal (its right-hand column is column 1), so the box numbers follow the
// order in which the boxes were once added to the form, not the cells; this
// table is the only place that ties the two together.
struct CellBox {
    int cell; // 10 * c + r, 11..66
    int edit; // the box is named "Edit" + this number
    int left; // place in the top area of the dialog
    int top;
    int width;
    int height;
    int fontPixels; // character size of the box's font
    int next;       // the cell that Enter moves the focus to
};

// All 36 boxes in key order 11, 12, ..., 16, 21, ..., 66 (the Enter order).
inline constexpr int CellBoxCount = 36;
extern const std::array<CellBox, CellBoxCount> CellBoxes;

// 10 * c + r.
constexpr int CellNumber(int c, int r) {
    return 10 * c + r;
}

// True for 11..66 with both digits 1..6.
constexpr bool IsCellNumber(int cell) {
    const int c = cell / 10;
    const int r = cell % 10;
    return cell >= 11 && cell <= 66 && r >= 1 && r <= 6 && c >= 1 && c <= 6;
}

// Position 0..35 of a cell in key order; -1 for a number that is no cell.
constexpr int CellIndex(int cell) {
    return IsCellNumber(cell) ? (cell / 10 - 1) * 6 + (cell % 10 - 1) : -1;
}

// The cell at a position 0..35 of key order.
constexpr int CellAtIndex(int index) {
    return CellNumber(index / 6 + 1, index % 6 + 1);
}

// The box of a cell; nullptr for a number that is no cell.
const CellBox* FindCellBox(int cell);

// The cell whose box is "Edit" + `edit`; 0 when no character box has that number.
int CellOfEdit(int edit);

// "Edit25" for cell 11, and so on.
QString CellBoxName(int cell);

// The cell's two-digit key ("11" .. "66").
QString CellKey(int cell);

// The cell a key names, compared exactly ("11" .. "66"); 0 for any other text.
int CellFromKey(const QString& key);

} // namespace sealora

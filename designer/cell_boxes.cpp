/*
 * A constant table ties each grid cell to its numbered box, geometry and Enter successor, and
 * small functions look it up. Access by cell number is arithmetic: CellIndex turns the number into
 * a row position, so the rows must stay in key order. The reverse search by box number scans the
 * table because those numbers follow no order. Cells also travel as two-character text keys, which
 * CellKey writes and CellFromKey reads back.
 */
#include "cell_boxes.h"

namespace sealora {

// clang-format off
const std::array<CellBox, CellBoxCount> CellBoxes = {{
    //cell edit left top   w   h  font next
    {11, 25, 296, 12, 23, 21, 13, 12},
    {12, 26, 296, 35, 23, 23, 15, 13},
    {13, 27, 296, 58, 23, 23, 15, 14},
    {14, 28, 296, 80, 23, 23, 15, 15},
    {15, 29, 296, 103, 23, 23, 15, 16},
    {16, 30, 296, 126, 23, 23, 15, 21},
    {21, 19, 270, 12, 23, 23, 15, 22},
    {22, 20, 270, 35, 23, 23, 15, 23},
    {23, 21, 270, 58, 23, 23, 15, 24},
    {24, 22, 270, 80, 23, 23, 15, 25},
    {25, 23, 270, 103, 23, 23, 15, 26},
    {26, 24, 270, 126, 23, 23, 15, 31},
    {31, 12, 243, 12, 23, 23, 15, 32},
    {32, 13, 243, 35, 23, 23, 15, 33},
    {33, 14, 243, 58, 23, 23, 15, 34},
    {34, 15, 243, 80, 23, 23, 15, 35},
    {35, 16, 243, 103, 23, 23, 15, 36},
    {36, 18, 243, 126, 23, 23, 15, 41},
    {41, 32, 217, 12, 23, 23, 15, 42},
    {42, 33, 217, 35, 23, 23, 15, 43},
    {43, 34, 217, 58, 23, 23, 15, 44},
    {44, 35, 217, 80, 23, 23, 15, 45},
    {45, 36, 217, 103, 23, 23, 15, 46},
    {46, 37, 217, 126, 23, 23, 15, 51},
    {51, 39, 190, 12, 23, 23, 15, 52},
    {52, 40, 190, 34, 23, 23, 15, 53},
    {53, 41, 190, 57, 23, 23, 15, 54},
    {54, 42, 190, 80, 23, 23, 15, 55},
    {55, 43, 190, 103, 23, 23, 15, 56},
    {56, 44, 190, 127, 23, 23, 15, 61},
    {61, 3, 163, 12, 23, 23, 15, 62},
    {62, 4, 164, 35, 23, 23, 15, 63},
    {63, 5, 164, 58, 23, 23, 15, 64},
    {64, 38, 164, 80, 23, 23, 15, 65},
    {65, 45, 164, 103, 23, 23, 15, 66},
    {66, 46, 164, 126, 23, 23, 15, 11},
}};
// clang-format on

const CellBox* FindCellBox(int cell) {
    // Cell 23 gives (2 - 1) * 6 + (3 - 1) = 8, the ninth row. A negative index must be caught
    // before the cast, which would turn it into a huge unsigned value.
    const int index = CellIndex(cell);
    return index < 0 ? nullptr : &CellBoxes[static_cast<std::size_t>(index)];
}

int CellOfEdit(int edit) {
    for (const CellBox& box : CellBoxes)
        if (box.edit == edit)
            return box.cell;
    // 0 can stand for "none" because cell numbers start at 11.
    return 0;
}

QString CellBoxName(int cell) {
    const CellBox* box = FindCellBox(cell);
    return box ? QStringLiteral("Edit%1").arg(box->edit) : QString();
}

QString CellKey(int cell) {
    return IsCellNumber(cell) ? QString::number(cell) : QString();
}

int CellFromKey(const QString& key) {
    if (key.size() != 2)
        return 0;
    const QChar c = key[0];
    const QChar r = key[1];
    if (c < QLatin1Char('1') || c > QLatin1Char('6') || r < QLatin1Char('1') ||
        r > QLatin1Char('6'))
        return 0;
    // Both characters are known to be '1' to '6' here, so the subtraction gives digits 1 to 6:
    // "25" becomes 2 and 5, then 25.
    return CellNumber(c.unicode() - '0', r.unicode() - '0');
}

} // namespace sealora

/*
 * Reads walk box geometry from text, one statement a line, and applies each statement to the boxes
 * as soon as it is read. A "tri" goes in through AddTri, while a "grid" appends vertices and quads
 * and has them converted together. The first fault ends the reading with its line number, and
 * statements before it stay applied.
 */
#include "GameData/WalkBoxSource.h"

#include <cmath>
#include <sstream>

#include "scene/walk/WalkBoxes.h"

namespace {

constexpr int kMaxGridCells = 32;
constexpr float kMaxCoordinate = 1.0e6f;

// Takes three numbers off the stream and writes `pOut` only when all of them are finite and in
// range.
bool ReadPoint(std::istringstream& in, Vector3* pOut) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    if (!(in >> x >> y >> z))
        return false;
    for (float v : {x, y, z})
        if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate)
            return false;
    *pOut = Vector3(x, y, z);
    return true;
}

// Expects a line without leading white space that is neither blank nor a comment; the caller sees
// to both.
bool ApplyStatement(const std::string& line, WalkBoxes& boxes, std::string* pError) {
    std::istringstream in(line);
    std::string keyword, rest;
    in >> keyword;
    if (keyword == "tri") {
        Vector3 corners[3];
        for (Vector3& corner : corners) {
            if (!ReadPoint(in, &corner)) {
                *pError = "expected: tri <x y z> <x y z> <x y z> (finite, within 1e6)";
                return false;
            }
        }
        // Succeeds only if a word is left over, so a tenth number is refused instead of ignored.
        if (in >> rest) {
            *pError = "unexpected text after the triangle: " + rest;
            return false;
        }
        return boxes.AddTri(corners[0], corners[1], corners[2], false) >= 0;
    }
    if (keyword == "grid") {
        float x = 0.0f, z = 0.0f, size = 0.0f, y = 0.0f;
        int columns = 0, rows = 0;
        // All limits are checked before the first vertex is added, so a malformed grid changes
        // nothing. The largest, 32 by 32, makes 33 * 33 = 1089 vertices and 1024 quads.
        if (!(in >> x >> z >> columns >> rows >> size >> y) || (in >> rest) || columns < 1 || rows < 1 ||
            columns > kMaxGridCells || rows > kMaxGridCells || !(size > 0.0f) || !std::isfinite(x) ||
            !std::isfinite(z) || !std::isfinite(y) || std::fabs(x) > kMaxCoordinate || std::fabs(z) > kMaxCoordinate ||
            std::fabs(y) > kMaxCoordinate || size > kMaxCoordinate) {
            *pError = "expected: grid <x> <z> <columns> <rows> <size> <y> (1 to 32 cells each way, size above 0)";
            return false;
        }
        // The corners once each, then the cells as quads split by ConvertQuads in one rebuild.
        const int base = boxes.mVerts.GetSize();
        // Both loops include their upper bound, because n cells in a row have n + 1 corners.
        for (int r = 0; r <= rows; ++r) {
            for (int c = 0; c <= columns; ++c) {
                WalkBoxes::Vert* vert = boxes.mVerts.AddElement();
                if (vert == nullptr) {
                    *pError = "out of memory";
                    return false;
                }
                vert->mPos = Vector3(x + static_cast<float>(c) * size, y, z + static_cast<float>(r) * size);
            }
        }
        // Mirrors the row-by-row order in which the vertices were added, offset by those present
        // before. With base 10 and 2 columns, corner(1, 1) is 10 + 1 * 3 + 1 = 14.
        auto corner = [&](int c, int r) { return base + r * (columns + 1) + c; };
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                WalkBoxes::Quad* quad = boxes.mQuads.AddElement();
                if (quad == nullptr) {
                    *pError = "out of memory";
                    return false;
                }
                // Corners go row by row, not around the edge: the first cell of that example is
                // 10, 11, 13, 14. Neighbouring cells use the same vertex indices along their
                // common edge.
                quad->mVerts = SArray<int, 4>{{corner(c, r), corner(c + 1, r), corner(c, r + 1), corner(c + 1, r + 1)}};
            }
        }
        if (!boxes.ConvertQuads()) {
            *pError = "out of memory";
            return false;
        }
        return true;
    }
    *pError = "unknown statement '" + keyword + "' (tri or grid)";
    return false;
}

}  // namespace

bool BuildWalkBoxesFromText(const std::string& text, WalkBoxes& boxes, std::string* pError) {
    std::istringstream lines(text);
    std::string line;
    // Blank and comment lines are counted as well, so the number in a message matches the line in
    // the file.
    for (int number = 1; std::getline(lines, line); ++number) {
        const size_t first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line[first] == '#')
            continue;
        std::string error;
        if (!ApplyStatement(line.substr(first), boxes, &error)) {
            *pError = "line " + std::to_string(number) + ": " + error;
            return false;
        }
    }
    // Text without any statement also ends here, as a success that adds nothing.
    return true;
}

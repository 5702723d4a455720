#pragma once
// The readable source of walk boxes ("<name>.wbox.txt"), one statement a line; empty lines and
// lines starting with "#" are skipped:
//
//     tri <x y z> <x y z> <x y z>              a triangle on three corners
//     grid <x> <z> <columns> <rows> <size> <y> flat square cells of `size` from (x, y, z),
//                                              two triangles each (at most 32 x 32 cells)
//
// Corners at the same place share a vertex; the derived data is rebuilt after each statement.
#include <string>

class WalkBoxes;

// Applies every statement of `text` to `boxes`; false with `pError` naming the line on a fault.
bool BuildWalkBoxesFromText(const std::string& text, WalkBoxes& boxes, std::string* pError);

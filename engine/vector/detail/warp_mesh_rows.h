// Building blocks of the style warps: mesh transposition and mirroring, and the straight and
// circular-arc rows that style meshes are assembled from.
#pragma once

#include "vector/warp_mesh.h"

namespace kestro {

// Rows become columns: the point in row r, column c is the old point in row c, column r;
// coordinates are not swapped.
WarpMeshGrid transpose_mesh(const WarpMeshGrid& mesh);
// Row order reversed and every y replaced by height - y: the patch reflected about the
// horizontal centre line of a box of that height.
WarpMeshGrid mirror_mesh_vertically(const WarpMeshGrid& mesh, double height);
// Append four points; the caller sets columns and rows.
// (0, y), (W/3, y), (2W/3, y), (W, y).
void append_identity_row(WarpMeshGrid& mesh, double width, double y);
// The cubic approximation of the circular arc from (x0, y) to (x1, y) whose tangents leave
// the chord at half_angle (radians, not 0); it bows towards smaller y when upward is set.
void append_arc_row(WarpMeshGrid& mesh, double x0, double x1, double y, double half_angle,
                    bool upward);

}  // namespace kestro

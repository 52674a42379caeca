#pragma once

#include "core/controls/rounded_box_geometry.h"

class QSGNode;

namespace velmo::controls {

// The scene-graph nodes of a rounded box on a GPU path, made or brought up to date from the
// nodes the box drew last (`old`, null at first): a plain node holding, on an opaque fill, the
// interior as an opaque flat-coloured node first, then one vertex-coloured node per rim piece
// (see roundedBoxParts). Nodes of the right kind are refilled; a fill that turns translucent
// drops the interior, one that turns opaque gets it back.
QSGNode* updateRoundedBoxNodes(QSGNode* old, const RoundedBoxShape& shape);

}  // namespace velmo::controls

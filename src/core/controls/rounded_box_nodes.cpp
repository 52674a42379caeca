/*
 * Copies the triangles from roundedBoxParts() into a tree of geometry nodes that is reused between
 * updates. Child order carries the bookkeeping: an interior is the first child and is recognised
 * by its material, and the rim pieces after it are matched by position. The interior is therefore
 * settled before the rim is walked.
 */
#include "core/controls/rounded_box_nodes.h"

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <cstring>

namespace velmo::controls {

namespace {

// The node owns both geometry and material, so deleting it frees them. It starts with no vertices;
// fill() sets the counts.
QSGGeometryNode* newNode(const QSGGeometry::AttributeSet& attributes, QSGMaterial* material) {
  auto* node = new QSGGeometryNode;
  auto* geometry = new QSGGeometry(attributes, 0, 0, QSGGeometry::UnsignedShortType);
  geometry->setDrawingMode(QSGGeometry::DrawTriangles);
  node->setGeometry(geometry);
  node->setFlag(QSGNode::OwnsGeometry);
  node->setMaterial(material);
  node->setFlag(QSGNode::OwnsMaterial);
  return node;
}

bool isInterior(QSGNode* node) {
  return node && node->type() == QSGNode::GeometryNodeType &&
         dynamic_cast<QSGFlatColorMaterial*>(static_cast<QSGGeometryNode*>(node)->material()) != nullptr;
}

// Vertex must match the node's attribute layout byte for byte, because the vectors are copied raw.
template <typename Vertex>
void fill(QSGGeometryNode& node, const std::vector<Vertex>& vertices, const std::vector<std::uint16_t>& indices) {
  QSGGeometry* geometry = node.geometry();
  geometry->allocate(int(vertices.size()), int(indices.size()));
  // An empty vector may hand out a null pointer, which memcpy() must not get even for zero bytes.
  if (!vertices.empty()) std::memcpy(geometry->vertexData(), vertices.data(), vertices.size() * sizeof(Vertex));
  if (!indices.empty()) std::memcpy(geometry->indexData(), indices.data(), indices.size() * sizeof(std::uint16_t));
  node.markDirty(QSGNode::DirtyGeometry);
}

}  // namespace

QSGNode* updateRoundedBoxNodes(QSGNode* old, const RoundedBoxShape& shape) {
  static_assert(sizeof(RoundedBoxMesh::Vertex) == sizeof(QSGGeometry::ColoredPoint2D));
  static_assert(sizeof(RoundedBoxParts::Point) == sizeof(QSGGeometry::Point2D));
  QSGNode* root = old ? old : new QSGNode;
  const RoundedBoxParts parts = roundedBoxParts(shape);

  QSGNode* first = root->firstChild();
  if (parts.hasInterior()) {
    QSGGeometryNode* interior = nullptr;
    if (isInterior(first)) {
      interior = static_cast<QSGGeometryNode*>(first);
    } else {
      interior = newNode(QSGGeometry::defaultAttributes_Point2D(), new QSGFlatColorMaterial);
      // Rim nodes may already be there when a fill turns opaque, so the interior goes in front of
      // them.
      root->prependChildNode(interior);
    }
    auto* material = static_cast<QSGFlatColorMaterial*>(interior->material());
    if (material->color() != parts.interiorColor) {
      material->setColor(parts.interiorColor);
      interior->markDirty(QSGNode::DirtyMaterial);
    }
    fill(*interior, parts.interior, parts.interiorIndices);
  } else if (isInterior(first)) {
    // Left in place, it would be skipped by the rim walk and stay on screen.
    root->removeChildNode(first);
    delete first;
  }

  QSGNode* next = root->firstChild();
  if (isInterior(next)) next = next->nextSibling();
  for (const RoundedBoxMesh& piece : parts.rim) {
    auto* node = static_cast<QSGGeometryNode*>(next);
    if (node) {
      // With three nodes and five pieces, three are refilled and two appended; `next` stays null
      // from then on, so nothing counts as spare.
      next = next->nextSibling();
    } else {
      node = newNode(QSGGeometry::defaultAttributes_ColoredPoint2D(), new QSGVertexColorMaterial);
      root->appendChildNode(node);
    }
    fill(*node, piece.vertices, piece.indices);
  }
  while (next) {
    QSGNode* spare = next;
    // Step on before the delete, as the sibling link goes with the node.
    next = next->nextSibling();
    root->removeChildNode(spare);
    delete spare;
  }
  return root;
}

}  // namespace velmo::controls

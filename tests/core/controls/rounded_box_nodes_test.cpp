// The scene-graph nodes of a rounded box: an opaque fill is drawn by an opaque node beneath the
// rim's pieces, and a colour that changes between opaque and translucent rebuilds the nodes that
// change kind while the others are refilled.
#include "core/controls/rounded_box_nodes.h"

#include <gtest/gtest.h>

#include <QSGFlatColorMaterial>
#include <QSGGeometryNode>
#include <QSGVertexColorMaterial>

#include <memory>
#include <vector>

using namespace velmo::controls;

namespace {

struct Child {
  QSGGeometryNode* node;
  bool flat;       // one colour (the interior)
  bool blending;   // drawn in the translucent pass
  QRectF bounds;
};

std::vector<Child> children(QSGNode* root) {
  std::vector<Child> result;
  for (QSGNode* child = root->firstChild(); child; child = child->nextSibling()) {
    EXPECT_EQ(child->type(), QSGNode::GeometryNodeType);
    auto* node = static_cast<QSGGeometryNode*>(child);
    const QSGGeometry* geometry = node->geometry();
    QRectF bounds;
    const int stride = geometry->sizeOfVertex();
    const auto* data = static_cast<const char*>(geometry->vertexData());
    for (int i = 0; i < geometry->vertexCount(); ++i) {
      const auto* point = reinterpret_cast<const float*>(data + i * stride);
      bounds = bounds.united(QRectF(point[0], point[1], 0.001, 0.001));
    }
    result.push_back({node, dynamic_cast<QSGFlatColorMaterial*>(node->material()) != nullptr,
                      node->material()->flags().testFlag(QSGMaterial::Blending), bounds});
  }
  return result;
}

RoundedBoxShape bubble(const QColor& fill) {
  RoundedBoxShape shape;
  shape.rect = QRectF(0, 0, 240, 62);
  shape.radii[0] = 17;
  shape.radii[1] = 17;
  shape.radii[2] = 5;
  shape.radii[3] = 17;
  shape.fill = fill;
  shape.contentArea = QRectF(12, 8, 216, 50);
  return shape;
}

TEST(RoundedBoxNodes, OpaqueFillIsAnOpaqueNodeUnderRimPiecesClearOfTheContent) {
  std::unique_ptr<QSGNode> root(updateRoundedBoxNodes(nullptr, bubble(QColor(70, 120, 200))));
  const std::vector<Child> nodes = children(root.get());
  ASSERT_GE(nodes.size(), 2u);
  EXPECT_TRUE(nodes.front().flat);
  EXPECT_FALSE(nodes.front().blending);
  EXPECT_EQ(static_cast<QSGFlatColorMaterial*>(nodes.front().node->material())->color(), QColor(70, 120, 200));
  for (size_t i = 1; i < nodes.size(); ++i) {
    EXPECT_FALSE(nodes[i].flat);
    EXPECT_TRUE(nodes[i].blending);
    EXPECT_FALSE(nodes[i].bounds.intersects(QRectF(12, 8, 216, 50))) << "piece " << i;
  }
}

TEST(RoundedBoxNodes, ColourBetweenOpaqueAndTranslucentRebuildsTheInterior) {
  std::unique_ptr<QSGNode> root(updateRoundedBoxNodes(nullptr, bubble(QColor(70, 120, 200))));
  const size_t opaqueCount = children(root.get()).size();
  QSGNode* rimPiece = children(root.get())[1].node;

  // Translucent: the interior goes, and the whole box is one blended node.
  QSGNode* same = updateRoundedBoxNodes(root.get(), bubble(QColor(70, 120, 200, 128)));
  EXPECT_EQ(same, root.get());
  std::vector<Child> nodes = children(root.get());
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_FALSE(nodes.front().flat);
  EXPECT_TRUE(nodes.front().blending);
  EXPECT_EQ(nodes.front().node, rimPiece);
  EXPECT_TRUE(nodes.front().bounds.contains(QRectF(0, 0, 240, 62)));

  // Opaque again, in another colour: an interior of that colour comes back beneath the pieces.
  updateRoundedBoxNodes(root.get(), bubble(QColor(235, 240, 245)));
  nodes = children(root.get());
  ASSERT_EQ(nodes.size(), opaqueCount);
  EXPECT_TRUE(nodes.front().flat);
  EXPECT_FALSE(nodes.front().blending);
  EXPECT_EQ(static_cast<QSGFlatColorMaterial*>(nodes.front().node->material())->color(), QColor(235, 240, 245));
  for (size_t i = 1; i < nodes.size(); ++i) EXPECT_FALSE(nodes[i].flat);

  // A new colour of the same kind keeps the nodes and recolours the interior.
  QSGNode* interior = nodes.front().node;
  updateRoundedBoxNodes(root.get(), bubble(QColor(20, 90, 220)));
  nodes = children(root.get());
  EXPECT_EQ(nodes.front().node, interior);
  EXPECT_EQ(static_cast<QSGFlatColorMaterial*>(nodes.front().node->material())->color(), QColor(20, 90, 220));
}

}  // namespace

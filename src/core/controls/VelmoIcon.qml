import QtQuick
import Velmo.Controls
import Velmo.Theme

// One icon of the set at a given size, tinted with one colour (the theme's icon colour unless
// given). Never announced: the control that holds it carries the label.
VelmoIconGlyph {
    id: root

    property real size: 24

    implicitWidth: size
    implicitHeight: size
    color: Theme.textSecondary
    Accessible.ignored: true
}

pragma Singleton
import QtQml
import Velmo.Theme

// Variants of the type scale. The text scale is read here, so bindings update when it changes.
QtObject {
    // The role's font with another size in unscaled pixels (0 keeps) and weight (0 keeps).
    function font(role, size, weight) {
        return Theme.styledFont(role, size || 0, weight || 0, Theme.textScaleFactor)
    }

    // The role's fixed line height at another size (0 keeps).
    function lineHeight(role, size) {
        return Theme.styledLineHeight(role, size || 0, Theme.textScaleFactor)
    }
}

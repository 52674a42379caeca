import QtQuick

// Rows in order, each but the first with its hairline divider (inset 18 on both sides) above it.
Column {
    id: root

    onChildrenChanged: {
        let first = true
        for (let i = 0; i < children.length; ++i) {
            const row = children[i]
            row.width = Qt.binding(function () { return root.width })
            if ("divided" in row) {
                row.divided = !first
                first = false
            }
        }
    }
}

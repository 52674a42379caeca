import QtQuick
import Velmo.App

// One navigator's pages, each in its own host. Pages under the top one stay alive (and keep their
// state) but are hidden, unless only dialogs lie above them.
FocusScope {
    id: root

    property PageListModel pages: null

    Repeater {
        model: root.pages

        delegate: ScreenHost {
            required pageId
            required source
            required screenProperties
            required property bool shown
            required property string kind

            objectName: "page-" + kind + "-" + pageId
            width: parent ? parent.width : 0
            height: parent ? parent.height : 0
            visible: shown
            focus: shown
        }
    }
}

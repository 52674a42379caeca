pragma ComponentBehavior: Bound
import QtQuick
import Velmo.Chats.ChatList
import Velmo.Theme

// The mobile chat list's three folder pages (all, unread, work) that the user can swipe, with the
// header above them. The pane binds `selectedFilter` to the catalog and handles `filterSelected`
// (its setFilter); the header's tabs call `selectFilter`, and its filter strip may drag the pages
// through startHeaderDrag/updateHeaderDrag/endHeaderDrag/cancelHeaderDrag. `page` is created once
// per filter and given its `filter` name.
Item {
    id: root

    property string selectedFilter: "all"
    property bool pagingEnabled: true
    // The header scrolls within two thirds of the height (a short window or large text).
    property bool scrollableHeader: false
    property Component header: null
    property Component page: null
    // Handed to the header and every page that declares `host` (what they show and call); the
    // header also gets this pager as `folderPager` when it declares one.
    property var host: null

    signal filterSelected(string filter)

    readonly property var filters: ["all", "unread", "work"]
    readonly property real currentPage: pages.width > 0 ? pages.contentX / pages.width : -1
    property bool _stripDragging: false

    function selectFilter(filter) {
        const index = filters.indexOf(filter)
        if (index >= 0) rules.selectFilter(index, currentPage, pages.width > 0, VelmoMotion.effective(280))
    }
    function startHeaderDrag() {
        cancelHeaderDrag()
        if (!rules.startStripDrag(currentPage, pages.width > 0)) return
        pageAnimation.stop()
        _stripDragging = true
    }
    function updateHeaderDrag(dx) {
        if (!_stripDragging) return
        pages.contentX = Math.max(0, Math.min(pages.contentX - dx, (filters.length - 1) * pages.width))
    }
    function endHeaderDrag(velocity) {
        if (!_stripDragging) return
        _stripDragging = false
        const position = currentPage
        // Settles like a swipe: a fling goes on to the next page in its direction.
        let target = Math.round(position)
        if (velocity <= -300) target = Math.ceil(position)
        else if (velocity >= 300) target = Math.floor(position)
        target = Math.max(0, Math.min(filters.length - 1, target))
        _animatePages(target, -1, VelmoMotion.effective(280), true)
    }
    function cancelHeaderDrag() {
        if (!_stripDragging) return
        _stripDragging = false
        _animatePages(Math.max(0, Math.min(filters.length - 1, Math.round(currentPage))), -1, VelmoMotion.effective(280), true)
    }

    function _animatePages(page, generation, duration, settleAsSwipe) {
        pageAnimation.stop()
        pageAnimation.generation = generation
        pageAnimation.settleAsSwipe = settleAsSwipe
        pageAnimation.page = page
        const to = page * pages.width
        if (duration === 0 || Math.abs(pages.contentX - to) < 0.01) {
            pages.contentX = to
            pageAnimation.finish()
            return
        }
        pageAnimation.to = to
        pageAnimation.duration = duration
        pageAnimation.start()
    }

    ChatFolderPagerController {
        id: rules
        selected: Math.max(0, root.filters.indexOf(root.selectedFilter))
        pagingEnabled: root.pagingEnabled
        onFilterReported: filter => root.filterSelected(root.filters[filter])
        onMove: (generation, page, animate, durationMs) => root._animatePages(page, generation, animate ? durationMs : 0, false)
        onDeferredMove: generation => {
            deferredMove.generation = generation
            deferredMove.restart()
        }
    }
    // A filter changed elsewhere moves the pages after this frame, unless something superseded it.
    Timer {
        id: deferredMove
        property int generation: 0
        interval: 0
        onTriggered: if (rules.deferredMoveDue(generation))
                         rules.moveTo(rules.selected, root.currentPage, pages.width > 0, VelmoMotion.effective(280))
    }
    NumberAnimation {
        id: pageAnimation
        property int generation: -1
        property int page: 0
        property bool settleAsSwipe: false
        function finish() {
            if (generation >= 0) rules.moveFinished(generation)
            if (settleAsSwipe) rules.selectPage(page)
        }
        target: pages
        property: "contentX"
        easing.type: Easing.OutCubic
        onFinished: finish()
    }

    Flickable {
        id: headerScroll
        objectName: root.scrollableHeader ? "chat-folder-header-scroll" : ""
        width: root.width
        height: root.scrollableHeader ? Math.min(headerLoader.implicitHeight, root.height * 2 / 3) : headerLoader.implicitHeight
        contentHeight: headerLoader.implicitHeight
        interactive: root.scrollableHeader && contentHeight > height
        boundsBehavior: Flickable.StopAtBounds
        clip: root.scrollableHeader

        Loader {
            id: headerLoader
            width: headerScroll.width
            sourceComponent: root.header
            onLoaded: {
                if ("folderPager" in item) item["folderPager"] = root
                if ("host" in item) item["host"] = Qt.binding(() => root.host)
            }
        }
    }

    ListView {
        id: pages
        objectName: "chat-folder-pager"
        anchors.top: headerScroll.bottom
        anchors.bottom: parent.bottom
        width: root.width
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        boundsBehavior: Flickable.StopAtBounds
        interactive: root.pagingEnabled
        clip: true
        model: root.filters
        delegate: Loader {
            required property string modelData
            required property int index
            width: pages.width
            height: pages.height
            // Only a page in view is shown (and heard): a chat may be listed on two pages.
            visible: pages.width <= 0 || Math.abs(index * pages.width - pages.contentX) < pages.width
            sourceComponent: root.page
            onLoaded: {
                if (!item) return
                if ("host" in item) item["host"] = Qt.binding(() => root.host)
                if ("filter" in item) item["filter"] = modelData
            }
        }
        onMovementStarted: if (draggingHorizontally) rules.userScrollStarted(root.currentPage)
        onMovementEnded: rules.selectPage(Math.round(root.currentPage))
        // It starts on the selected filter's page, and stays on it when its width changes.
        Component.onCompleted: positionViewAtIndex(rules.selected, ListView.Beginning)
        onWidthChanged: if (!pageAnimation.running && !moving && !root._stripDragging) contentX = rules.selected * width
    }
}

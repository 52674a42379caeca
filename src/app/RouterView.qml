import QtQuick
import Velmo.App

// The router's root stack: the sign-in page or the shell, the failure page, and dialogs above them.
PageStack {
    objectName: "router-view"
    pages: AppShell.router.rootPages
}

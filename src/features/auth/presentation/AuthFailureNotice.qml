import QtQuick
import Velmo.Auth
import Velmo.L10n

// The failure of the last request as a warning notice; without one it takes no space.
AuthNotice {
    objectName: "auth-failure"
    // A localizedText; an empty English text means no failure.
    property var failure: ({ en: "", ru: "" })

    visible: failure.en.length > 0
    warning: true
    icon: "warning"
    text: L10n.text(failure)
}

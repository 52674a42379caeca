import QtQuick
import Velmo.Chats.Directory
import Velmo.Controls

// Shows the group editor as a form over the page of `context` (see GroupEditing.openGroupEditor).
QtObject {
    id: launcher

    property Component editor: Component {
        GroupEditorDialog {}
    }

    function open(context, chatId) {
        return VelmoUi.showVelmoForm(context, launcher.editor, {
            chatId: chatId || "", navigationContext: context, membersForm: launcher.editor
        })
    }
}

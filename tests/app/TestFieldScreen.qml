import QtQuick

// A destination page with one text field, for the shell's focus tests.
Item {
    TextInput {
        objectName: "test-page-field"
        width: 200
        height: 30
    }
}

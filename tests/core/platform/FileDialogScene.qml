import QtQuick
import Velmo.Theme

// The window behind a file dialog in its pictures: the application's background. A window of
// the engine, as the application's is, so that a dialog finds the engine to be made in.
Window {
    color: Theme.background
}

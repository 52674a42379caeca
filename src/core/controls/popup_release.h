#pragma once

class QObject;

namespace velmo::controls {

// Takes every popup of a surface that is about to be destroyed out of its window's overlay: each
// popup among `root` and its descendants (menus, tooltips, dialogs, drawers) is closed and loses
// its parent item, innermost first, while it is still whole.
//
// The window's overlay keeps a list of the popups shown in it and a second one of its drawers,
// which it walks (sorted by their stacking order) on every press it receives. A drawer that
// goes with the surface around it, rather than being taken out first, leaves its entry in that
// second list behind, and the next press anywhere in the window reads the freed drawer. Every
// surface made and destroyed at run time (the gallery, the forms, the sheets, the dialogs made
// from C++) runs this before it goes.
void releasePopups(QObject* root);

}  // namespace velmo::controls

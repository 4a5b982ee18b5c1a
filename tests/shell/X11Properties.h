#pragma once

#include <xcb/xcb.h>

#include <QByteArray>

// What the window manager sees of the test program's windows: atoms and
// window properties on the toolkit's own X connection.
namespace ostrel::shell::test {

xcb_connection_t* toolkitConnection();
xcb_window_t rootWindow();
xcb_atom_t internAtom(const char* name);

// The value of `property` (of type `type`) on `window`; empty when unset.
QByteArray windowProperty(xcb_window_t window, const char* property, xcb_atom_t type);

}  // namespace ostrel::shell::test

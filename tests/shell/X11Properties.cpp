/*
 * Reads atoms and window properties over the X connection the Qt application itself uses, so tests
 * see what the window manager sees. Each query sends a request and waits for its reply, which
 * XcbReply frees. Without an X11 application, internAtom answers XCB_ATOM_NONE and windowProperty
 * answers an empty array.
 */
#include "shell/X11Properties.h"

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace ostrel::shell::test {

namespace {

template <class Reply>
using XcbReply = std::unique_ptr<Reply, decltype(&std::free)>;

}  // namespace

xcb_connection_t* toolkitConnection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// The root of the first screen in the connection's setup.
xcb_window_t rootWindow() { return xcb_setup_roots_iterator(xcb_get_setup(toolkitConnection())).data->root; }

xcb_atom_t internAtom(const char* name) {
  xcb_connection_t* connection = toolkitConnection();
  if (!connection) return XCB_ATOM_NONE;
  // Passing 0 for only_if_exists makes the server create the atom if it has no such name yet.
  const XcbReply<xcb_intern_atom_reply_t> reply(
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name),
                            nullptr),
      &std::free);
  return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

QByteArray windowProperty(xcb_window_t window, const char* property, xcb_atom_t type) {
  xcb_connection_t* connection = toolkitConnection();
  if (!connection) return {};
  // Asks for at most 1024 32-bit units from offset 0 without deleting the property, so a longer
  // value comes back cut short.
  const XcbReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, internAtom(property), type, 0, 1024), nullptr),
      &std::free);
  if (!reply) return {};
  return QByteArray(static_cast<const char*>(xcb_get_property_value(reply.get())),
                    xcb_get_property_value_length(reply.get()));
}

}  // namespace ostrel::shell::test

/*
 * Asks the X server small questions over the connection the toolkit already holds: an atom is
 * looked up by name, then used to ask who owns a selection or what a window's property holds. Each
 * request is sent and its reply awaited at once, and xcb's replies are freed through TReply.
 * Without an X11 connection (no application object, or not on X11) or in a build without xcb, the
 * answers are 0 or empty.
 */
#include "log/ui/uX11.h"

#include <QGuiApplication>

#ifdef MOVARIX_HAVE_XCB
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#endif

namespace movarix {

#ifdef MOVARIX_HAVE_XCB
namespace {

// The toolkit's own xcb connection; nullptr when no application object exists or it does not run
// on X11.
xcb_connection_t* Connection() {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  return x11 ? x11->connection() : nullptr;
}

// xcb allocates each reply with malloc; this pointer frees it with free on every return path, and
// a null reply frees nothing.
template <class T>
using TReply = std::unique_ptr<T, decltype(&std::free)>;

// only_if_exists is 1, so a name the server never interned gives XCB_ATOM_NONE instead of being
// created. A failed request also gives NONE, because its reply is null.
xcb_atom_t Atom(xcb_connection_t* connection, const std::string& name) {
  const TReply<xcb_intern_atom_reply_t> atom(
      xcb_intern_atom_reply(connection,
                            xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.c_str()),
                            nullptr),
      &std::free);
  return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

uint32_t ScreenSelectionOwner(const std::string& prefix) {
  xcb_connection_t* connection = Connection();
  if (!connection) return 0;
  // DISPLAY ":1.2" gives screen 2; ":0", which has no dot, keeps screen 0.
  int screen = 0;
  if (const char* display = std::getenv("DISPLAY"))
    if (const char* dot = std::strrchr(display, '.')) screen = std::atoi(dot + 1);
  const xcb_atom_t selection = Atom(connection, prefix + std::to_string(screen));
  if (selection == XCB_ATOM_NONE) return 0;
  const TReply<xcb_get_selection_owner_reply_t> owner(
      xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
      &std::free);
  // The owner field is the window's id, which is 0 when the selection has no owner.
  return owner ? owner->owner : 0;
}

std::string WindowProperty(uint32_t window, const std::string& property) {
  xcb_connection_t* connection = Connection();
  if (!connection || window == 0) return {};
  const xcb_atom_t atom = Atom(connection, property);
  if (atom == XCB_ATOM_NONE) return {};
  // Up to 1 MiB, in 4-byte units.
  const TReply<xcb_get_property_reply_t> reply(
      xcb_get_property_reply(
          connection, xcb_get_property(connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 18),
          nullptr),
      &std::free);
  if (!reply) return {};
  const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
  // The length is taken in bytes, so the string holds the raw value whatever its format.
  return std::string(bytes, static_cast<size_t>(xcb_get_property_value_length(reply.get())));
}
#else
// Builds without xcb answer "none" to both questions.
uint32_t ScreenSelectionOwner(const std::string&) {
  return 0;
}

std::string WindowProperty(uint32_t, const std::string&) {
  return {};
}
#endif

}  // namespace movarix

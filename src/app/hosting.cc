#include "app/hosting.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace tvs {
namespace {

// Qt's own connection to the X server; null when Qt runs on another platform.
xcb_connection_t* X11Connection() {
  if (!qGuiApp) return nullptr;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->connection() : nullptr;
}

// False when `id` names no window; otherwise true, with the event mask this
// client has selected on it in `mask` (when given).
bool QueryEventMask(xcb_connection_t* connection, HostHandle id, uint32_t* mask) {
  xcb_generic_error_t* error = nullptr;
  xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
      connection, xcb_get_window_attributes(connection, id), &error);
  std::free(error);
  if (!reply) return false;
  if (mask) *mask = reply->your_event_mask;
  std::free(reply);
  return true;
}

}  // namespace

bool WindowManagerRunning() {
  xcb_connection_t* connection = X11Connection();
  if (!connection) return false;
  const xcb_setup_t* setup = xcb_get_setup(connection);
  const xcb_screen_t* screen = xcb_setup_roots_iterator(setup).data;
  if (!screen) return false;
  static constexpr char kCheck[] = "_NET_SUPPORTING_WM_CHECK";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 1, sizeof kCheck - 1, kCheck), nullptr);
  if (!atom) return false;
  const xcb_atom_t check = atom->atom;
  std::free(atom);
  if (check == XCB_ATOM_NONE) return false;
  // A manager that follows the desktop conventions names one of its windows
  // on the root window, and the same window names itself.
  auto supporting_window = [&](xcb_window_t on) -> xcb_window_t {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t found = XCB_WINDOW_NONE;
    if (reply && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4) {
      found = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    }
    std::free(reply);
    return found;
  };
  const xcb_window_t wm = supporting_window(screen->root);
  return wm != XCB_WINDOW_NONE && supporting_window(wm) == wm;
}

bool ForeignWindowExists(HostHandle id) {
  xcb_connection_t* connection = X11Connection();
  return connection && id != 0 && QueryEventMask(connection, id, nullptr);
}

ForeignWindowWatcher::ForeignWindowWatcher(HostHandle id, QObject* parent)
    : QObject(parent), id_(id) {
  xcb_connection_t* connection = X11Connection();
  uint32_t mask = 0;
  if (!connection || id == 0 || !QueryEventMask(connection, id, &mask)) return;
  // Each client has its own event mask on a window: adding structure events
  // to ours leaves the host's own selection alone.
  mask |= XCB_EVENT_MASK_STRUCTURE_NOTIFY;
  xcb_generic_error_t* error = xcb_request_check(
      connection, xcb_change_window_attributes_checked(connection, id, XCB_CW_EVENT_MASK, &mask));
  if (error) {
    std::free(error);
    return;
  }
  QCoreApplication::instance()->installNativeEventFilter(this);
  watching_ = true;
}

ForeignWindowWatcher::~ForeignWindowWatcher() {
  if (watching_ && QCoreApplication::instance()) {
    QCoreApplication::instance()->removeNativeEventFilter(this);
  }
}

bool ForeignWindowWatcher::nativeEventFilter(const QByteArray& event_type, void* message,
                                             qintptr*) {
  if (reported_ || event_type != "xcb_generic_event_t") return false;
  const auto* event = static_cast<const xcb_generic_event_t*>(message);
  if ((event->response_type & 0x7F) != XCB_DESTROY_NOTIFY) return false;
  const auto* destroy = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
  if (destroy->window != id_) return false;
  reported_ = true;
  emit foreignWindowDestroyed();
  return false;  // Qt may want to see it too
}

}  // namespace tvs

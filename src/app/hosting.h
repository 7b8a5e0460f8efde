// Hosted mode on X11: Tavoleno hands the converter the id of one of its
// windows, and the main window sits inside it as a borderless child.
//
// Re-parenting into another program's window needs the X11 platform of Qt
// (xcb). Under a Wayland session run the program through XWayland
// (QT_QPA_PLATFORM=xcb); on any other platform the window cannot be placed
// inside a foreign window, and it stays a borderless top-level window.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include "form/host_handle.h"

namespace tvs {

// A HostHandle (form/host_handle.h) is here an X11 window id (xcb_window_t).

// True when the program runs on X11 and the X server knows a window with this
// id. Never raises an X error: an unknown id just answers false.
bool ForeignWindowExists(HostHandle id);

// True when the program runs on X11 and a window manager that follows the
// desktop conventions (_NET_SUPPORTING_WM_CHECK) manages the screen: windows
// then get a frame and a caption around their client area.
bool WindowManagerRunning();

// Watches a foreign X11 window and emits foreignWindowDestroyed() once when its program
// (or the X server) destroys it. Does nothing off X11 or for an id that names
// no window.
class ForeignWindowWatcher : public QObject, public QAbstractNativeEventFilter {
  Q_OBJECT

 public:
  explicit ForeignWindowWatcher(HostHandle id, QObject* parent = nullptr);
  ~ForeignWindowWatcher() override;
  ForeignWindowWatcher(const ForeignWindowWatcher&) = delete;
  ForeignWindowWatcher& operator=(const ForeignWindowWatcher&) = delete;

  bool nativeEventFilter(const QByteArray& event_type, void* message, qintptr* result) override;

 signals:
  void foreignWindowDestroyed();

 private:
  HostHandle id_;
  bool watching_ = false;
  bool reported_ = false;
};

}  // namespace tvs

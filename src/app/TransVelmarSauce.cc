// The window program. Run by hand it shows the main window; started by
// Tavoleno as
//
//   TransVelmarSauce exportar|importar HOST_WINDOW_ID_IN_HEX
//
// it runs that direction inside Tavoleno's window and leaves the run result in
// Tavoleno.ini (see form/tm_form.h). Hosted mode needs X11: under a Wayland
// session it runs through XWayland (QT_QPA_PLATFORM=xcb, which is what a
// program under Wine sees as well).
#include <QApplication>

#include "app/qt_main_window.h"
#include "app/application.h"
#include "app/main_loop.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  tvs::SetUpApplication();

  // QApplication has taken its own options (-platform ...) out of the list.
  tvs::QtMainWindow form(QCoreApplication::arguments().mid(1));
  // Closing the main window ends the program, at once (see EndProcess).
  tvs::EndProcess(tvs::RunUntilClosed(form));
}

#include "app/main_loop.h"

#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>

#include "app/qt_main_window.h"

namespace tvs {

int RunUntilClosed(QtMainWindow& form) {
  // exit() rather than quit(): once the window has been given a foreign
  // parent, quit() does not end the event loop. Queued, because a hosted run
  // can close the window while it is first shown, before exec() has begun.
  const QMetaObject::Connection ends = QObject::connect(
      &form, &QtMainWindow::windowClosed, qApp,
      [&form] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
          if (w != &form && w->isVisible()) w->hide();
        }
        QCoreApplication::exit(0);
      },
      Qt::QueuedConnection);
  form.show();
  const int code = QApplication::exec();
  QObject::disconnect(ends);
  return code;
}

void EndProcess(int code) {
  std::fflush(nullptr);
  std::_Exit(code);
}

}  // namespace tvs

#pragma once
// One QApplication for a test program, on the offscreen platform unless told otherwise.

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>
#include <QtGlobal>

namespace qt_testing {

inline QApplication& App() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argc = 1;
  static char name[] = "qt-test";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);  // lives to the end of the process
  return *app;
}

// Types text as a keyboard does, one key event per character (QTest only types ASCII).
inline void TypeKeys(QWidget* widget, const QString& text) {
  for (const QChar ch : text) {
    const int key = ch.toUpper().unicode();
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(ch));
    QApplication::sendEvent(widget, &release);
  }
}

// Lets queued gestures and paints run.
inline void Settle() {
  for (int i = 0; i < 4; ++i) {
    QApplication::processEvents();
    QApplication::sendPostedEvents();
  }
}

}  // namespace qt_testing

#pragma once
// Applying a language to the program's windows: the TLanguageSink that finds every target of
// the line table among the real controls, by window and object name, and sets its text.
#include <QString>
#include <array>
#include <functional>

#include "localisation/Language.h"

class QWidget;

class TWindowLanguage : public TLanguageSink {
 public:
  // Registers the top-level window that stands for `window`. Not owned: it must outlive this
  // object or be unregistered with nullptr first. A window that is not registered (its
  // creation failed, or it comes later in the start-up) receives no texts.
  void SetWindow(TLanguageWindow window, QWidget* widget);
  QWidget* Window(TLanguageWindow window) const;

  // Sets text on target's control; nothing when its window is not registered. Throws
  // Exception naming the target when the registered window has no control of that name that
  // takes this kind of text: the line table and the windows disagree, which is a mistake in
  // the program, and stopping the walk shows it.
  void SetText(const TLanguageTarget& target, const QString& text) override;

  // Setting target's text, bound to its control; empty when its window is not registered or
  // holds no such control.
  std::function<void(const QString&)> Resolve(const TLanguageTarget& target) const;

 private:
  std::array<QWidget*, lwDonation + 1> windows_{};
};

#pragma once
// Errors of the language layer. They carry the message the user sees; the caller (window
// creation at start-up, or a command handler) shows it through the error display.
#include <QString>

#include "base/Exception.h"

// Reading a line number at or beyond the end of a list of lines (or below 0).
class EListError : public Exception {
 public:
  explicit EListError(int index)
      : Exception("List index out of bounds (" + std::to_string(index) + ")") {}
};

// A file that should be read could not be opened or read; reason is the system's text.
class EFileOpenError : public Exception {
 public:
  EFileOpenError(const QString& path, const QString& reason)
      : Exception(QStringLiteral("Cannot open file \"%1\". %2").arg(path, reason).toStdString()) {}
};

// A file that should be written could not be created or completed.
class EFileCreateError : public Exception {
 public:
  EFileCreateError(const QString& path, const QString& reason)
      : Exception(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason).toStdString()) {
  }
};

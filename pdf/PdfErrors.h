#pragma once
// The PDF writer's error classes. Their messages are fixed English texts, never translated.
#include "base/Exception.h"

// An operation called in a state that does not allow it (no document, no page, ...).
class EPdfInvalidOperation : public Exception {
 public:
  using Exception::Exception;
};

// A value outside what the operation accepts; the object is left unchanged.
class EPdfInvalidValue : public Exception {
 public:
  using Exception::Exception;
};

// A picture whose pixel layout an image object cannot be built from.
class EPdfInvalidImageFormat : public Exception {
 public:
  using Exception::Exception;
};

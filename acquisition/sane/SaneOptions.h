#pragma once
// The few device options the scan dialog offers: scan mode, resolution and scan source,
// reached by their standard SANE names. Calls go straight to the device, so they may only
// be made while no scan of that device runs. Used in the worker process only.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <optional>
#include <string>
#include <vector>

class TSaneOptions {
 public:
  explicit TSaneOptions(SANE_Handle device) : device_(device) {}

  // The values a string option offers; empty when the device has no such settable option.
  std::vector<std::string> Choices(const char* name) const;
  std::optional<std::string> Text(const char* name) const;
  bool SetText(const char* name, const std::string& value);

  // Resolutions in dots per inch: the device's list, or for a range the usual steps within it.
  std::vector<int> Resolutions() const;
  std::optional<double> Resolution() const;
  bool SetResolution(int dotsPerInch);

 private:
  // Number and descriptor of the active option of that name, or -1 and null.
  int Find(const char* name, const SANE_Option_Descriptor*& descriptor) const;

  SANE_Handle device_;
};

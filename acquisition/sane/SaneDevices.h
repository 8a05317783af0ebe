#pragma once
// The SANE devices as TWAIN sources: one identity per device, its ProductName the model
// name, or the SANE device name where several devices share a model, cut to the 33
// characters of a TWAIN text and kept unique; Manufacturer the vendor, ProductFamily the
// device type, Version.Info the SANE device name.
#include <string>
#include <vector>

#include "acquisition/TwainTypes.h"

struct TSaneDeviceInfo {
  std::string Name;  // what sane_open takes, e.g. "test:0"
  std::string Vendor;
  std::string Model;
  std::string Type;
};

struct TSaneSourceEntry {
  std::string DeviceName;
  TW_IDENTITY Identity{};
};

// Ids are 1, 2, ... in the order of `devices`.
std::vector<TSaneSourceEntry> DescribeSaneDevices(const std::vector<TSaneDeviceInfo>& devices);

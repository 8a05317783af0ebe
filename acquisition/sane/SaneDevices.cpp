/*
 * Turns the device list into TWAIN source entries in one pass. Each ProductName is settled in two
 * steps: PreferredName looks at the whole list to choose between model and device name, then
 * UniqueName checks that choice against the names given to earlier entries. The set of taken names
 * lives for one call, so the same list in the same order yields the same names and ids.
 */
#include "acquisition/sane/SaneDevices.h"

#include <algorithm>
#include <set>

#include "acquisition/sane/IdentityText.h"

namespace {

constexpr size_t kTextChars = sizeof(TW_STR32) - 1;

std::string Cut(const std::string& text, size_t chars) {
  return text.substr(0, chars);
}

std::string PreferredName(const TSaneDeviceInfo& device,
                          const std::vector<TSaneDeviceInfo>& devices) {
  // The count includes the device itself, so 1 means that no other device has this model.
  const auto sameModel = std::count_if(devices.begin(), devices.end(), [&](const auto& other) {
    return other.Model == device.Model;
  });
  return Cut(sameModel == 1 && !device.Model.empty() ? device.Model : device.Name, kTextChars);
}

// Two long device names can agree in their first 33 characters; a number tells them apart.
std::string UniqueName(const std::string& preferred, std::set<std::string>& taken) {
  std::string name = preferred;
  // The insert both tests and claims a name. When a 33-character name is already taken, its first
  // 30 characters plus " #2" are tried next.
  for (int n = 2; !taken.insert(name).second; ++n) {
    const std::string suffix = " #" + std::to_string(n);
    name = Cut(preferred, kTextChars - suffix.size()) + suffix;
  }
  return name;
}

}  // namespace

std::vector<TSaneSourceEntry> DescribeSaneDevices(const std::vector<TSaneDeviceInfo>& devices) {
  std::vector<TSaneSourceEntry> entries;
  std::set<std::string> taken;
  for (const TSaneDeviceInfo& device : devices) {
    TSaneSourceEntry entry;
    entry.DeviceName = device.Name;
    TW_IDENTITY& identity = entry.Identity;
    identity.Id = static_cast<TW_UINT32>(entries.size() + 1);
    identity.Version.MajorNum = 1;
    StoreIdentityText(identity.Version.Info, device.Name);
    identity.ProtocolMajor = TWON_PROTOCOLMAJOR;
    identity.ProtocolMinor = TWON_PROTOCOLMINOR;
    identity.SupportedGroups = DG_CONTROL | DG_IMAGE;
    StoreIdentityText(identity.Manufacturer, device.Vendor);
    StoreIdentityText(identity.ProductFamily, device.Type);
    StoreIdentityText(identity.ProductName, UniqueName(PreferredName(device, devices), taken));
    entries.push_back(entry);
  }
  return entries;
}

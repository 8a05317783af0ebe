// SANE devices as TWAIN sources: unique product names, vendor as manufacturer; SANE
// statuses as condition codes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "acquisition/DeviceConditions.h"
#include "acquisition/sane/SaneDevices.h"
#include "acquisition/sane/SaneStatus.h"

namespace {

// Checks how a list of SANE devices becomes TWAIN identities and how SANE statuses become
// condition codes, using plain data and no scanner. Device records go through DescribeSaneDevices,
// and the fixed-size text fields of the results are turned into strings for comparison. That
// reading is bounded by the size of the field, which the reference to the array type preserves, so
// a field without a terminator is not overrun.
std::string Text(const TW_STR32& field) {
  return std::string(field, strnlen(field, sizeof field));
}

// Keeps the order of the entries, so the expected names can be listed in device order.
std::vector<std::string> ProductNames(const std::vector<TSaneDeviceInfo>& devices) {
  std::vector<std::string> names;
  for (const TSaneSourceEntry& entry : DescribeSaneDevices(devices)) {
    names.push_back(Text(entry.Identity.ProductName));
  }
  return names;
}

TEST(SaneDevices, ProductNamesAreModelsMadeUnique) {
  // At 43 characters it exceeds a name field even before the test appends " 1" or " 2", so the two
  // device names differ only in the part that is cut off.
  const std::string longName = "airscan:e0:Brother MFC-L2710DW series (USB)";
  const struct {
    const char* Name;
    std::vector<TSaneDeviceInfo> Devices;
    // For the long names, the repeated model leads to the device names, and both are cut to the
    // same 33 characters. The first keeps them; the second gives up its last three for " #2", so
    // 30 + 3 is again 33.
    std::vector<std::string> Expected;
  } cases[] = {
      {"distinct models keep their model names",
       {{"genesys:libusb:001:004", "Canon", "LiDE 220", "flatbed scanner"},
        {"test:0", "Noname", "frontend-tester", "virtual device"}},
       {"LiDE 220", "frontend-tester"}},
      {"a repeated model gives every device of it its device name",
       {{"test:0", "Noname", "frontend-tester", "virtual device"},
        {"test:1", "Noname", "frontend-tester", "virtual device"},
        {"pixma:04A91912", "CANON", "Canon PIXMA", "multi-function peripheral"}},
       {"test:0", "test:1", "Canon PIXMA"}},
      {"a device without model is called by its device name",
       {{"net:host:test:0", "Noname", "", "virtual device"}},
       {"net:host:test:0"}},
      {"long names are cut to 33 characters and numbered where the cut ones agree",
       {{longName + " 1", "Brother", "MFC", "scanner"},
        {longName + " 2", "Brother", "MFC", "scanner"}},
       {longName.substr(0, 33), longName.substr(0, 30) + " #2"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ProductNames(c.Devices), c.Expected);
  }
}

TEST(SaneDevices, IdentityDescribesTheDevice) {
  const std::vector<TSaneSourceEntry> entries =
      DescribeSaneDevices({{"test:0", "Noname", "frontend-tester", "virtual device"},
                           {"hpaio:/usb/Deskjet_3050_J610_series?serial=CN0", "Hewlett-Packard",
                            "Deskjet_3050_J610", "all-in-one"}});
  ASSERT_EQ(entries.size(), 2u);
  // The records are packed: their fields are compared as copies, never bound by reference.
  for (size_t i = 0; i < entries.size(); ++i) {
    // The unary plus yields the copy. Ids count from 1 in list order, so entry 0 has Id 1.
    EXPECT_EQ(+entries[i].Identity.Id, i + 1);
    EXPECT_EQ(+entries[i].Identity.ProtocolMajor, 1);
    EXPECT_EQ(+entries[i].Identity.ProtocolMinor, 8);
    EXPECT_EQ(+entries[i].Identity.SupportedGroups, DG_CONTROL | DG_IMAGE);
  }
  // The full device name is kept beside the identity, whose Version.Info holds just its first 33
  // characters.
  EXPECT_EQ(entries[1].DeviceName, "hpaio:/usb/Deskjet_3050_J610_series?serial=CN0");
  EXPECT_EQ(Text(entries[1].Identity.Manufacturer), "Hewlett-Packard");
  EXPECT_EQ(Text(entries[1].Identity.ProductFamily), "all-in-one");
  EXPECT_EQ(Text(entries[1].Identity.Version.Info), "hpaio:/usb/Deskjet_3050_J610_seri");
  EXPECT_EQ(Text(entries[0].Identity.ProductName), "frontend-tester");
}

// A cancelled scan maps to success because it is no fault; the bridge tests see it as the return
// code TWRC_CANCEL instead. Statuses without a condition of their own, including unknown values,
// fall back to TWCC_BUMMER.
TEST(SaneStatus, FaultsGiveTheirConditionCodes) {
  const struct {
    SANE_Status Status;
    TW_UINT16 Condition;
  } cases[] = {
      {SANE_STATUS_GOOD, TWCC_SUCCESS},
      {SANE_STATUS_CANCELLED, TWCC_SUCCESS},
      {SANE_STATUS_JAMMED, kConditionJammed},
      {SANE_STATUS_COVER_OPEN, kConditionCoverOpen},
      {SANE_STATUS_NO_DOCS, kConditionNoDocuments},
      {SANE_STATUS_DEVICE_BUSY, kConditionBusy},
      {SANE_STATUS_IO_ERROR, kConditionIoError},
      {SANE_STATUS_NO_MEM, kConditionNoMemory},
      {SANE_STATUS_ACCESS_DENIED, kConditionAccessDenied},
      {SANE_STATUS_UNSUPPORTED, TWCC_BUMMER},
      {SANE_STATUS_INVAL, TWCC_BADVALUE},
      // Past the last status SANE defines, yet within the range of the enumeration.
      {static_cast<SANE_Status>(15), TWCC_BUMMER},
  };
  for (const auto& c : cases) {
    // Traced as a number, since the value 15 has no name.
    SCOPED_TRACE(static_cast<int>(c.Status));
    EXPECT_EQ(ConditionCodeForSaneStatus(c.Status), c.Condition);
  }
}

}  // namespace

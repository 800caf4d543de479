/*
 * Checks how a port name leads to a device through the configured table, ignoring case, and how an
 * inherited descriptor is written as a port name and read back.
 */
#include "line/port_names.h"

#include <gtest/gtest.h>

namespace rattlebone::testing {
namespace {

TEST(PortTable, MapsPortNamesToDevices) {
    SerialDeviceTable table{{"COM2", "/dev/ttyUSB0"}, {"COM4", "-"}};
    EXPECT_EQ(serialDeviceFor(table, "com2"), "/dev/ttyUSB0");
    EXPECT_EQ(serialDeviceFor(table, "COM4"), "-");
    // A port the table does not name has no device: none is guessed.
    for (const char* name : {"COM1", "COM12", "COM0", "COM", "LPT1", "COM1X", ""})
        EXPECT_FALSE(serialDeviceFor(table, name).has_value()) << name;
}

TEST(PortTable, NamesInheritedDescriptors) {
    EXPECT_EQ(inheritedPortName(5), "FD5");
    EXPECT_EQ(inheritedDescriptor(inheritedPortName(5)), 5);
    EXPECT_EQ(inheritedDescriptor("fd12"), 12);
    EXPECT_EQ(inheritedDescriptor("FD0"), 0);
    // Nine digits are accepted and ten refused, which keeps the number within a 32-bit int without
    // an overflow check.
    EXPECT_EQ(inheritedDescriptor("FD999999999"), 999999999);
    for (const char* name : {"FD", "FDX", "FD-1", "FD 5", "FD1234567890", "XD5", "COM1", "STDIO"})
        EXPECT_FALSE(inheritedDescriptor(name).has_value()) << name;
}

}  // namespace
}  // namespace rattlebone::testing

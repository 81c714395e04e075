// Ids read from interface paths, in both path forms.
#include <gtest/gtest.h>

#include "device/hid_device.h"

namespace tavrix {
namespace {

struct PathCase {
    const char* path;
    uint16_t vendor;
    uint16_t product;
};

// Guards the pre-open filter: a wrong id here makes the presence search open foreign
// interfaces, or skip ours.
TEST(HidPath, IdsFromBothPathForms) {
    const PathCase cases[] = {
        {"\\\\?\\hid#vid_260d&pid_1003&mi_01#7&1a2b3c&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", 0x260D, 0x1003},
        {"\\\\?\\HID#VID_0C45&PID_6556&MI_00#x", 0x0C45, 0x6556},  // markers any case
        {"\\\\?\\hid#vid_0x0c45&pid_0x5004", 0x0C45, 0x5004},      // %x takes 0x
        {"\\\\?\\hid#vid_1260d&pid_zz", 0x260D, 0},                // low 16 bits; no digits
        {"/sys/devices/pci0000:00/usb1/1-2/1-2:1.1/0003:260D:1003.0004/hidraw/hidraw3", 0x260D, 0x1003},
        {"/sys/devices/x/0003:046D:C52B.0003/0003:0C45:7200.0006/hidraw/hidraw5", 0x0C45, 0x7200},
        {"/sys/devices/x/0003:0C45:5004.000A/hidraw/hidraw9&col02", 0x0C45, 0x5004},
        {"/sys/class/hidraw/hidraw3", 0, 0},                 // no ids at all
        {"/sys/devices/usb1/1-2:1.1/hidraw/hidraw3", 0, 0},  // USB names are not HID names
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VendorIdFromPath(c.path), c.vendor) << c.path;
        EXPECT_EQ(ProductIdFromPath(c.path), c.product) << c.path;
    }
    EXPECT_EQ(VendorIdFromPath(nullptr), 0);
}

}  // namespace
}  // namespace tavrix

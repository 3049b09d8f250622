#include "source/user/sModelDescriptor.h"

namespace nVOPXILUR_16_0 {

// {7d5fbccc-02cc-439c-a98d-ccded9360d4e}
const GUID kPxieInterfaceClass = {0x7d5fbccc, 0x02cc, 0x439c, {0xa9, 0x8d, 0xcc, 0xde, 0xd9, 0x36, 0x0d, 0x4e}};

const sModelDescriptor kModelDescriptors[] = {
    {"VO PXIe-9731", 0, "350412-01", &kPxieInterfaceClass},
    {"VO PXIe-9742", 0, "350413-01", &kPxieInterfaceClass},
};
const std::size_t kModelDescriptorCount = sizeof kModelDescriptors / sizeof kModelDescriptors[0];

}  // namespace nVOPXILUR_16_0

// The stand-in's own behaviour beyond what Wine can show: injected faults, call counts,
// structured exceptions, bad handles, accounting of open handles, critical sections across
// threads, and that no call the module makes allocates through the global operator new.
#include <gtest/gtest.h>
#include "simulation/winstandin/control.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "source/platform/tryInitializeCriticalSection.h"
#include "tests/support/openedDevice.h"
#include "toolkit/allocationHook/allocationHook.h"
#include "toolkit/deviceTree/deviceTree.h"
#include "toolkit/moduleWalk/moduleWalk.h"

using nCommon::kPxieInterfaceClass;
using nSupport::tOpenedDevice;
using tDepth = nSupport::tOpenedDevice::tDepth;
using nWinstandin::tCall;

namespace {

// Everything the stand-in handed out has been given back.
::testing::AssertionResult everythingClosed()
{
    const std::string report = nWinstandin::openHandlesReport();
    if (report.empty() && nWinstandin::openDeviceInfoSets() == 0 && nWinstandin::openRegistryKeys() == 0) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "still open:\n" << report;
}

HDEVINFO openSet()
{
    return SetupDiGetClassDevsA(&kPxieInterfaceClass, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
}

HKEY openHardwareKey(HDEVINFO set, SP_DEVINFO_DATA device)
{
    return SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
}

HKEY openHardwareKeyWith(const nSupport::tOpenedDevice& opened, REGSAM access)
{
    SP_DEVINFO_DATA device = opened.device();
    return SetupDiOpenDevRegKey(opened.set(), &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, access);
}

// A machine with one supported device, fresh for every test.
class Standin : public ::testing::Test {
protected:
    void SetUp() override
    {
        nWinstandin::reset();
        tree_ = nDeviceTree::makeDeviceTree();
        nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "S0001");
    }
    void TearDown() override
    {
        nWinstandin::clearFaults();
        EXPECT_TRUE(everythingClosed());
        nWinstandin::reset();
    }

    std::unique_ptr<nDeviceTree::tDeviceTree> tree_;
};

// The outcome of one call as the caller sees it.
struct sOutcome {
    bool succeeded;
    DWORD error;  // GetLastError, or the registry call's result
};

// One call of the function under test, with whatever it needs opened around it and closed
// again afterwards (the setup calls are of other functions, so they do not disturb the count).
struct sCallCase {
    tCall call;
    DWORD error;
    sOutcome (*once)(nDeviceTree::tDeviceTree& tree);
};

// Each case opens what its call needs through tOpenedDevice, whose steps are other calls than
// the one under test, and makes that call itself.
const sCallCase kCallCases[] = {
    {tCall::setupDiGetClassDevs, ERROR_NOT_ENOUGH_MEMORY,
     [](nDeviceTree::tDeviceTree& /*tree*/) {
         const tOpenedDevice opened(tDepth::set);
         return sOutcome{opened.set() != INVALID_HANDLE_VALUE, opened.opened() ? 0 : GetLastError()};
     }},
    {tCall::setupDiEnumDeviceInterfaces, ERROR_GEN_FAILURE,
     [](nDeviceTree::tDeviceTree& /*tree*/) {
         const tOpenedDevice opened(tDepth::set);
         SP_DEVICE_INTERFACE_DATA interfaceData{};
         interfaceData.cbSize = sizeof interfaceData;
         const BOOL done = SetupDiEnumDeviceInterfaces(opened.set(), nullptr, &kPxieInterfaceClass, 0, &interfaceData);
         return sOutcome{done == TRUE, done == TRUE ? 0 : GetLastError()};
     }},
    {tCall::setupDiGetDeviceInterfaceDetail, ERROR_IO_DEVICE,
     [](nDeviceTree::tDeviceTree& /*tree*/) {
         const tOpenedDevice opened(tDepth::set);
         SP_DEVICE_INTERFACE_DATA interfaceData{};
         interfaceData.cbSize = sizeof interfaceData;
         SetupDiEnumDeviceInterfaces(opened.set(), nullptr, &kPxieInterfaceClass, 0, &interfaceData);
         alignas(8) char storage[256] = {};
         auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(storage);
         detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
         const BOOL done =
             SetupDiGetDeviceInterfaceDetailA(opened.set(), &interfaceData, detail, sizeof storage, nullptr, nullptr);
         return sOutcome{done == TRUE, done == TRUE ? 0 : GetLastError()};
     }},
    {tCall::setupDiOpenDevRegKey, ERROR_ACCESS_DENIED,
     [](nDeviceTree::tDeviceTree& /*tree*/) {
         const tOpenedDevice opened(tDepth::interface);
         HKEY key = openHardwareKey(opened.set(), opened.device());
         const sOutcome outcome{key != INVALID_HANDLE_VALUE, key != INVALID_HANDLE_VALUE ? 0 : GetLastError()};
         if (key != INVALID_HANDLE_VALUE) {
             RegCloseKey(key);
         }
         return outcome;
     }},
    {tCall::setupDiDestroyDeviceInfoList, ERROR_INTERNAL_ERROR,
     [](nDeviceTree::tDeviceTree& /*tree*/) {
         const BOOL done = SetupDiDestroyDeviceInfoList(openSet());
         return sOutcome{done == TRUE, done == TRUE ? 0 : GetLastError()};
     }},
    {tCall::regOpenKeyEx, ERROR_NOT_READY,
     [](nDeviceTree::tDeviceTree& /*tree*/) {
         const tOpenedDevice opened(tDepth::hardwareKey);
         HKEY properties = nullptr;
         const LSTATUS result = RegOpenKeyExA(opened.hardwareKey(), "DeviceProperties", 0, KEY_READ, &properties);
         if (result == ERROR_SUCCESS) {
             RegCloseKey(properties);
         }
         return sOutcome{result == ERROR_SUCCESS, static_cast<DWORD>(result)};
     }},
    {tCall::regQueryValueEx, ERROR_SEM_TIMEOUT,
     [](nDeviceTree::tDeviceTree& /*tree*/) {
         const tOpenedDevice opened(tDepth::propertiesKey);
         BYTE buffer[128] = {};
         DWORD size = sizeof buffer;
         DWORD type = 0;
         const LSTATUS result = RegQueryValueExA(opened.propertiesKey(), "modelName", nullptr, &type, buffer, &size);
         return sOutcome{result == ERROR_SUCCESS, static_cast<DWORD>(result)};
     }},
    {tCall::setupDiGetDeviceRegistryProperty, ERROR_NOT_READY,
     [](nDeviceTree::tDeviceTree& tree) {
         tree.setRegistryProperty(0, SPDRP_LOCATION_INFORMATION, nValues::stringValue("s"));
         const tOpenedDevice opened(tDepth::interface);
         SP_DEVINFO_DATA device = opened.device();
         BYTE buffer[64] = {};
         const BOOL done = SetupDiGetDeviceRegistryPropertyA(opened.set(), &device, SPDRP_LOCATION_INFORMATION, nullptr,
                                                             buffer, sizeof buffer, nullptr);
         return sOutcome{done == TRUE, done == TRUE ? 0 : GetLastError()};
     }},
    {tCall::regCloseKey, ERROR_BUSY,
     [](nDeviceTree::tDeviceTree& /*tree*/) {
         tOpenedDevice opened(tDepth::hardwareKey);
         const LSTATUS result = RegCloseKey(opened.releaseHardwareKey());
         return sOutcome{result == ERROR_SUCCESS, static_cast<DWORD>(result)};
     }},
};

class InjectedFault : public Standin, public ::testing::WithParamInterface<sCallCase> {};

TEST_P(InjectedFault, HitsOnlyTheNthCall)
{
    const sCallCase& callCase = GetParam();
    ASSERT_TRUE(nWinstandin::failCall(callCase.call, 2, callCase.error));
    const sOutcome first = callCase.once(*tree_);
    const sOutcome second = callCase.once(*tree_);
    const sOutcome third = callCase.once(*tree_);
    EXPECT_TRUE(first.succeeded) << first.error;
    EXPECT_FALSE(second.succeeded);
    EXPECT_EQ(second.error, callCase.error);
    EXPECT_TRUE(third.succeeded) << third.error;
    EXPECT_EQ(nWinstandin::callCount(callCase.call), 3U);
}

TEST_P(InjectedFault, HitsEveryCallFromTheNthOn)
{
    const sCallCase& callCase = GetParam();
    ASSERT_TRUE(nWinstandin::failCallsFrom(callCase.call, 2, callCase.error));
    const sOutcome first = callCase.once(*tree_);
    EXPECT_TRUE(first.succeeded) << first.error;
    for (int later = 0; later < 3; ++later) {
        const sOutcome outcome = callCase.once(*tree_);
        EXPECT_FALSE(outcome.succeeded);
        EXPECT_EQ(outcome.error, callCase.error);
    }
    nWinstandin::clearFaults();
    EXPECT_TRUE(callCase.once(*tree_).succeeded) << "clearFaults() should disarm";
}

INSTANTIATE_TEST_SUITE_P(Calls, InjectedFault, ::testing::ValuesIn(kCallCases),
                         [](const ::testing::TestParamInfo<sCallCase>& param) {
                             return std::string(nWinstandin::callName(param.param.call));
                         });

TEST_F(Standin, HandleReturningCallsFailWithInvalidHandleValue)
{
    ASSERT_TRUE(nWinstandin::failCall(tCall::setupDiGetClassDevs, 1, ERROR_NO_SYSTEM_RESOURCES));
    SetLastError(0);
    EXPECT_EQ(openSet(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_SYSTEM_RESOURCES));

    const tOpenedDevice opened(tDepth::interface);
    ASSERT_TRUE(opened.opened()) << opened.failure();
    ASSERT_TRUE(nWinstandin::failCall(tCall::setupDiOpenDevRegKey, 1, ERROR_DEVICE_REMOVED));
    EXPECT_EQ(openHardwareKey(opened.set(), opened.device()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DEVICE_REMOVED));
    EXPECT_EQ(nWinstandin::openRegistryKeys(), 0U);
}

// The toolkit's walk of the class names a device by its instance identifier; a buffer that is
// too small is told the size it needs, and a device of no set is refused.
TEST_F(Standin, GivesTheInstanceIdentifierOfADevice)
{
    HDEVINFO set = SetupDiGetClassDevsA(&nCommon::kPxieInterfaceClass, nullptr, nullptr, 0x12);
    SP_DEVICE_INTERFACE_DATA interfaceData{};
    interfaceData.cbSize = sizeof interfaceData;
    ASSERT_TRUE(SetupDiEnumDeviceInterfaces(set, nullptr, &nCommon::kPxieInterfaceClass, 0, &interfaceData));
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, nullptr, &device);
    char id[32] = {};
    DWORD required = 0;
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(set, &device, id, 18, &required));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(required, 19U);
    ASSERT_TRUE(SetupDiGetDeviceInstanceIdA(set, &device, id, sizeof id, nullptr));
    EXPECT_STREQ(id, "ROOT\\VOPXISIM\\0000");
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(nullptr, &device, id, sizeof id, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    SP_DEVINFO_DATA unknown{};
    unknown.cbSize = sizeof unknown;
    EXPECT_FALSE(SetupDiGetDeviceInstanceIdA(set, &unknown, id, sizeof id, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetupDiDestroyDeviceInfoList(set);
}

// A fault of one device fails only the calls that read that device's registry, until cleared.
TEST_F(Standin, AFaultOfOneDeviceFailsOnlyItsReads)
{
    using nWinstandin::tCall;
    EXPECT_FALSE(nWinstandin::failDeviceCalls(0, tCall::setupDiGetClassDevs, ERROR_GEN_FAILURE));
    EXPECT_FALSE(nWinstandin::failDeviceCalls(5, tCall::regQueryValueEx, ERROR_GEN_FAILURE));
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "S0002");
    ASSERT_TRUE(nWinstandin::failDeviceCalls(0, tCall::setupDiOpenDevRegKey, ERROR_ACCESS_DENIED));
    HDEVINFO set = SetupDiGetClassDevsA(&nCommon::kPxieInterfaceClass, nullptr, nullptr, 0x12);
    const auto openHardwareKey = [set](DWORD member) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        SetupDiEnumDeviceInterfaces(set, nullptr, &nCommon::kPxieInterfaceClass, member, &interfaceData);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, nullptr, &device);
        return SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
    };
    EXPECT_EQ(openHardwareKey(0), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    HKEY other = openHardwareKey(1);
    EXPECT_NE(other, INVALID_HANDLE_VALUE);
    RegCloseKey(other);
    nWinstandin::clearFaults();
    HKEY first = openHardwareKey(0);
    EXPECT_NE(first, INVALID_HANDLE_VALUE);
    RegCloseKey(first);
    SetupDiDestroyDeviceInfoList(set);
}

// A process runs as an ordinary user, granted only the rights to read a device's keys; an
// elevated one is granted everything, until reset().
TEST_F(Standin, RightsOnADevicesKeysAreAnOrdinaryUsersUnlessElevated)
{
    struct sRights {
        REGSAM access;
        bool grantedToAUser;
    };
    const sRights cases[] = {{KEY_READ, true},
                             {KEY_QUERY_VALUE, true},
                             {MAXIMUM_ALLOWED, true},
                             {KEY_READ | KEY_WOW64_32KEY, true},
                             {KEY_READ | KEY_SET_VALUE, false},
                             {KEY_WRITE, false},
                             {KEY_ALL_ACCESS, false},
                             {KEY_READ | DELETE, false},
                             {KEY_READ | WRITE_DAC, false}};
    {
        const tOpenedDevice opened(tDepth::interface);
        ASSERT_TRUE(opened.opened()) << opened.failure();
        for (const bool elevated : {false, true}) {
            nWinstandin::setElevated(elevated);
            for (const sRights& rights : cases) {
                SCOPED_TRACE(std::to_string(rights.access) + (elevated ? " elevated" : " as a user"));
                const bool granted = elevated || rights.grantedToAUser;
                const nCommon::tRegistryKey hardware(openHardwareKeyWith(opened, rights.access));
                EXPECT_EQ(hardware.valid(), granted);
                if (!granted) {
                    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
                }
                const nCommon::tRegistryKey reader(openHardwareKeyWith(opened, KEY_READ));
                nCommon::tRegistryKey properties;
                EXPECT_EQ(RegOpenKeyExA(reader.get(), "DeviceProperties", 0, rights.access, properties.out()),
                          granted ? ERROR_SUCCESS : ERROR_ACCESS_DENIED);
                EXPECT_EQ(properties.valid(), granted);
                // A key that is not there is not there, whatever the rights.
                nCommon::tRegistryKey missing;
                EXPECT_EQ(RegOpenKeyExA(reader.get(), "Missing", 0, rights.access, missing.out()),
                          ERROR_FILE_NOT_FOUND);
            }
        }
    }
    nWinstandin::reset();
    tree_ = nDeviceTree::makeDeviceTree();
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "S0001");
    const tOpenedDevice again(tDepth::interface);
    EXPECT_EQ(openHardwareKeyWith(again, KEY_ALL_ACCESS), INVALID_HANDLE_VALUE) << "reset() keeps the elevation";
}

// The configuration-specific hardware key is another key than the global one: empty unless given
// a DeviceProperties key of its own, with values of its own.
TEST_F(Standin, ConfigurationSpecificHardwareKeyIsAKeyOfItsOwn)
{
    const auto valueIn = [](HKEY hardware) {
        nCommon::tRegistryKey properties;
        const LSTATUS opened = RegOpenKeyExA(hardware, "DeviceProperties", 0, KEY_READ, properties.out());
        if (opened != ERROR_SUCCESS) {
            return "open fails " + std::to_string(opened);
        }
        char buffer[32] = {};
        DWORD size = sizeof buffer - 1;
        const LSTATUS read =
            RegQueryValueExA(properties.get(), "modelName", nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size);
        return read == ERROR_SUCCESS ? std::string(buffer) : "query fails " + std::to_string(read);
    };
    const auto read = [&valueIn](DWORD scope) {
        const tOpenedDevice opened(tDepth::interface);
        SP_DEVINFO_DATA device = opened.device();
        const nCommon::tRegistryKey hardware(
            SetupDiOpenDevRegKey(opened.set(), &device, scope, 0, DIREG_DEV, KEY_READ));
        return hardware.valid() ? valueIn(hardware.get()) : "no key " + std::to_string(GetLastError());
    };
    EXPECT_EQ(read(DICS_FLAG_GLOBAL), "VO PXIe-9731");
    EXPECT_EQ(read(DICS_FLAG_CONFIGSPECIFIC), "open fails 2");
    tree_->addProfileDevicePropertiesKey(0);
    EXPECT_EQ(read(DICS_FLAG_CONFIGSPECIFIC), "query fails 2");
    const std::string profileModel = "profile model";
    tree_->setProfileProperty(0, "MODELNAME", nValues::rawValue(REG_SZ, profileModel));
    EXPECT_EQ(read(DICS_FLAG_CONFIGSPECIFIC), profileModel);
    EXPECT_EQ(read(DICS_FLAG_GLOBAL), "VO PXIe-9731");
    const std::vector<nValues::sDevice> devices = nDeviceTree::simulatedDevices();
    ASSERT_EQ(devices.size(), 1U);
    EXPECT_TRUE(devices[0].profileDevicePropertiesKey);
    ASSERT_EQ(devices[0].profileProperties.size(), 1U);
    EXPECT_EQ(devices[0].profileProperties[0].name, "MODELNAME");
}

// A fault of one value fails the queries of that value only, on that device, until cleared.
TEST_F(Standin, AFaultOfOneValueFailsOnlyItsQueries)
{
    EXPECT_FALSE(nWinstandin::failValueQueries(3, "modelName", ERROR_GEN_FAILURE));
    ASSERT_TRUE(nWinstandin::failValueQueries(0, "SERIALNUMBER", ERROR_GEN_FAILURE));
    const auto query = [](const char* value) {
        const tOpenedDevice opened;
        BYTE buffer[32] = {};
        DWORD size = sizeof buffer;
        return RegQueryValueExA(opened.propertiesKey(), value, nullptr, nullptr, buffer, &size);
    };
    EXPECT_EQ(query("serialNumber"), ERROR_GEN_FAILURE);
    EXPECT_EQ(query("modelName"), ERROR_SUCCESS);
    nWinstandin::clearFaults();
    EXPECT_EQ(query("serialNumber"), ERROR_SUCCESS);
}

// The record of calls keeps, while on, each call with its device, what it named and its result;
// a close of a handle never handed out names no device. Turning it off or on forgets it.
TEST_F(Standin, RecordsTheCallsWithTheirDeviceNamesAndResults)
{
    nWinstandin::recordCalls(true);
    {
        HDEVINFO set = openSet();
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        SetupDiEnumDeviceInterfaces(set, nullptr, &kPxieInterfaceClass, 0, &interfaceData);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, nullptr, &device);
        HKEY hardware = openHardwareKey(set, device);
        HKEY properties = nullptr;
        RegOpenKeyExA(hardware, "DeviceProperties", 0, KEY_READ, &properties);
        BYTE buffer[8] = {};
        DWORD size = sizeof buffer;
        RegQueryValueExA(properties, "serialNumber", nullptr, nullptr, buffer, &size);
        RegQueryValueExA(properties, "modelName", nullptr, nullptr, buffer, &size);
        RegCloseKey(properties);
        RegCloseKey(hardware);
        SetupDiDestroyDeviceInfoList(set);
    }
    RegCloseKey(static_cast<HKEY>(INVALID_HANDLE_VALUE));
    std::vector<std::string> calls;
    std::vector<int> devices;
    for (const nWinstandin::sRecordedCall& call : nWinstandin::recordedCalls()) {
        calls.push_back(call.text);
        devices.push_back(call.device);
    }
    EXPECT_EQ(calls,
              (std::vector<std::string>{
                  "SetupDiGetClassDevsA flags 0x12", "SetupDiEnumDeviceInterfaces",
                  "SetupDiGetDeviceInterfaceDetailA fails 122", "SetupDiOpenDevRegKey global DIREG_DEV access 0x20019",
                  "RegOpenKeyExA DeviceProperties access 0x20019", "RegQueryValueExA serialNumber",
                  "RegQueryValueExA modelName fails 234", "RegCloseKey DeviceProperties", "RegCloseKey hardware key",
                  "SetupDiDestroyDeviceInfoList", "RegCloseKey a key never handed out fails 6"}));
    EXPECT_EQ(devices, (std::vector<int>{-1, 0, 0, 0, 0, 0, 0, 0, 0, -1, -1}));
    nWinstandin::recordCalls(false);
    EXPECT_TRUE(nWinstandin::recordedCalls().empty());
    {
        const tOpenedDevice unrecorded(tDepth::set);
    }
    EXPECT_TRUE(nWinstandin::recordedCalls().empty());
    nWinstandin::reset();  // forgets the close of the handle never handed out
}

// A fault of one registry property of one device fails only that read, until cleared; a fault
// of the device's registry property reads fails them all; a removed device has none.
TEST_F(Standin, AFaultOfOneRegistryPropertyFailsOnlyItsReads)
{
    for (int device = 0; device < 2; ++device) {
        if (device == 1) {
            nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9731", "Vendor", "S0002");
        }
        tree_->setRegistryProperty(device, SPDRP_LOCATION_INFORMATION, nValues::stringValue("slot"));
        tree_->setRegistryProperty(device, SPDRP_DEVICEDESC, nValues::stringValue("card"));
    }
    EXPECT_FALSE(nWinstandin::failRegistryPropertyRead(2, SPDRP_LOCATION_INFORMATION, ERROR_GEN_FAILURE));
    EXPECT_FALSE(nWinstandin::failRegistryPropertyRead(0, SPDRP_MAXIMUM_PROPERTY, ERROR_GEN_FAILURE));
    ASSERT_TRUE(nWinstandin::failRegistryPropertyRead(0, SPDRP_LOCATION_INFORMATION, ERROR_GEN_FAILURE));
    HDEVINFO set = SetupDiGetClassDevsA(&kPxieInterfaceClass, nullptr, nullptr, 0x12);
    const auto read = [set](DWORD member, DWORD property) {
        SP_DEVICE_INTERFACE_DATA interfaceData{};
        interfaceData.cbSize = sizeof interfaceData;
        SetupDiEnumDeviceInterfaces(set, nullptr, &kPxieInterfaceClass, member, &interfaceData);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, nullptr, &device);
        BYTE buffer[16] = {};
        const BOOL done =
            SetupDiGetDeviceRegistryPropertyA(set, &device, property, nullptr, buffer, sizeof buffer, nullptr);
        return done != FALSE ? DWORD{0} : GetLastError();
    };
    struct sCase {
        const char* what;
        DWORD member;
        DWORD property;
        DWORD error;
    };
    const sCase cases[] = {
        {"the faulty property", 0, SPDRP_LOCATION_INFORMATION, ERROR_GEN_FAILURE},
        {"another property of that device", 0, SPDRP_DEVICEDESC, 0},
        {"that property of another device", 1, SPDRP_LOCATION_INFORMATION, 0},
    };
    for (const sCase& each : cases) {
        EXPECT_EQ(read(each.member, each.property), each.error) << each.what;
    }
    ASSERT_TRUE(nWinstandin::failDeviceCalls(1, tCall::setupDiGetDeviceRegistryProperty, ERROR_ACCESS_DENIED));
    EXPECT_EQ(read(1, SPDRP_DEVICEDESC), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(read(1, SPDRP_LOCATION_INFORMATION), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    nWinstandin::clearFaults();
    EXPECT_EQ(read(0, SPDRP_LOCATION_INFORMATION), 0U);
    EXPECT_EQ(read(1, SPDRP_DEVICEDESC), 0U);
    tree_->clear();
    EXPECT_EQ(read(0, SPDRP_DEVICEDESC), static_cast<DWORD>(ERROR_NO_SUCH_DEVINST));
    SetupDiDestroyDeviceInfoList(set);
}

// Each call's name is the Windows function the stand-in exports under it, names are distinct,
// and failCall arms exactly the calls that canFail names (a call outside the list is neither).
TEST_F(Standin, NamesEveryCallAndKnowsWhichCanFail)
{
    std::set<std::string> names;
    for (std::size_t index = 0; index < nWinstandin::kCallCount; ++index) {
        const auto call = static_cast<tCall>(index);
        const std::string name = nWinstandin::callName(call);
        EXPECT_TRUE(names.insert(name).second) << name << " names two calls";
        EXPECT_NE(dlsym(RTLD_DEFAULT, name.c_str()), nullptr) << name << " is not a function of the stand-in";
        EXPECT_EQ(nWinstandin::failCall(call, 1, ERROR_GEN_FAILURE), nWinstandin::canFail(call)) << name;
    }
    nWinstandin::clearFaults();
    const auto outside = static_cast<tCall>(nWinstandin::kCallCount);
    EXPECT_STREQ(nWinstandin::callName(outside), "unknown call");
    EXPECT_FALSE(nWinstandin::canFail(outside));
    EXPECT_FALSE(nWinstandin::failCall(outside, 1, ERROR_GEN_FAILURE));
    // The calls a module cannot see fail, and InitializeCriticalSection, which it must survive.
    EXPECT_FALSE(nWinstandin::canFail(tCall::enterCriticalSection));
    EXPECT_FALSE(nWinstandin::canFail(tCall::getLastError));
    EXPECT_TRUE(nWinstandin::canFail(tCall::initializeCriticalSection));
    EXPECT_TRUE(nWinstandin::canFail(tCall::regCloseKey));
}

// The module's interface walk and model-name reads (toolkit/moduleWalk), over every present
// interface of the class: the interfaces walked and the error that ended the enumeration.
struct sWalked {
    DWORD interfaces;
    DWORD endError;
};

sWalked walkAsTheModule()
{
    nModuleWalk::tInterfaceWalk interfaces(kPxieInterfaceClass);
    DWORD walked = 0;
    while (interfaces.next()) {
        ++walked;
        static_cast<void>(interfaces.read(nCommon::kModelNameValue));
    }
    return {walked, GetLastError()};
}

// The counts of a whole walk over two devices, one with two interfaces.
TEST_F(Standin, CountsEveryCall)
{
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9742", "Vendor", "S0002", 2);
    nWinstandin::resetCallCounts();
    const sWalked walked = walkAsTheModule();
    EXPECT_EQ(walked.endError, static_cast<DWORD>(ERROR_NO_MORE_ITEMS));
    ASSERT_EQ(walked.interfaces, 3U);

    const std::pair<tCall, std::uint64_t> expected[] = {
        {tCall::setupDiGetClassDevs, 1},
        {tCall::setupDiEnumDeviceInterfaces, 4},
        {tCall::setupDiGetDeviceInterfaceDetail, 3},
        {tCall::setupDiOpenDevRegKey, 3},
        {tCall::regOpenKeyEx, 3},
        {tCall::regQueryValueEx, 3},
        {tCall::regCloseKey, 6},
        {tCall::setupDiDestroyDeviceInfoList, 1},
        {tCall::getLastError, 1},
        {tCall::setLastError, 0},
        {tCall::initializeCriticalSection, 0},
    };
    for (const auto& [call, count] : expected) {
        EXPECT_EQ(nWinstandin::callCount(call), count) << nWinstandin::callName(call);
    }
}

// The module's own guard around the creation of its lock.
bool createLock(CRITICAL_SECTION* lock)
{
    return nPlatform::tryInitializeCriticalSection(lock);
}

void wipe(CRITICAL_SECTION& section)
{
    std::memset(&section, 0, sizeof section);
}

TEST_F(Standin, StructuredExceptionFromInitializeCriticalSection)
{
    CRITICAL_SECTION lock;
    EXPECT_TRUE(createLock(&lock));
    EnterCriticalSection(&lock);
    LeaveCriticalSection(&lock);
    DeleteCriticalSection(&lock);

    ASSERT_TRUE(nWinstandin::failCall(tCall::initializeCriticalSection, 1, STATUS_NO_MEMORY));
    EXPECT_FALSE(createLock(&lock)) << "the guard takes STATUS_NO_MEMORY";

    ASSERT_TRUE(nWinstandin::failCall(tCall::initializeCriticalSection, 1, STATUS_ACCESS_VIOLATION));
    try {
        createLock(&lock);
        ADD_FAILURE() << "the guard must let other codes pass";
    } catch (const nWinstandin::tStructuredException& raised) {
        EXPECT_EQ(raised.code, STATUS_ACCESS_VIOLATION);
    }
    EXPECT_EQ(nWinstandin::callCount(tCall::initializeCriticalSection), 3U);
}

TEST_F(Standin, ExceptionCodeIsSeenInTheHandler)
{
    ASSERT_TRUE(nWinstandin::failCall(tCall::initializeCriticalSection, 1, 0xE0001234));
    CRITICAL_SECTION lock;
    DWORD seen = 0;
    __try {
        InitializeCriticalSection(&lock);
    } __except (EXCEPTION_EXECUTE_HANDLER) {
        seen = GetExceptionCode();
    }
    EXPECT_EQ(seen, 0xE0001234U);
}

// Calls on a handle never handed out, or already given back, fail instead of crashing; closing
// one is counted against the caller.
TEST_F(Standin, BadHandlesFailWithInvalidHandle)
{
    tOpenedDevice opened(tDepth::hardwareKey);
    ASSERT_TRUE(opened.opened()) << opened.failure();
    SP_DEVICE_INTERFACE_DATA interfaceData = opened.interfaceData();
    SP_DEVINFO_DATA device = opened.device();
    const HKEY closedKey = opened.hardwareKey();
    const HDEVINFO closedSet = opened.set();
    ASSERT_EQ(RegCloseKey(opened.releaseHardwareKey()), ERROR_SUCCESS);
    ASSERT_TRUE(SetupDiDestroyDeviceInfoList(opened.releaseSet()));

    // Made-up handles are compared only. NOLINTNEXTLINE(performance-no-int-to-ptr)
    const HDEVINFO sets[] = {closedSet, reinterpret_cast<HDEVINFO>(std::uintptr_t{0x1230}), nullptr,
                             INVALID_HANDLE_VALUE};
    for (HDEVINFO set : sets) {
        SCOPED_TRACE(set);
        SetLastError(0);
        EXPECT_FALSE(SetupDiEnumDeviceInterfaces(set, nullptr, &kPxieInterfaceClass, 0, &interfaceData));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(SetupDiGetDeviceInterfaceDetailA(set, &interfaceData, nullptr, 0, nullptr, &device));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_EQ(openHardwareKey(set, device), INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
        SetLastError(0);
        EXPECT_FALSE(SetupDiDestroyDeviceInfoList(set));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    }
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    const HKEY keys[] = {closedKey, reinterpret_cast<HKEY>(std::uintptr_t{0x4560}), nullptr};
    for (HKEY key : keys) {
        SCOPED_TRACE(key);
        HKEY subkey = nullptr;
        EXPECT_EQ(RegOpenKeyExA(key, "DeviceProperties", 0, KEY_READ, &subkey), ERROR_INVALID_HANDLE);
        BYTE buffer[8] = {};
        DWORD size = sizeof buffer;
        EXPECT_EQ(RegQueryValueExA(key, "modelName", nullptr, nullptr, buffer, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
    }
    // Each of those closes is the caller's fault, reported by the accounting as a leak is: one
    // line per close, naming the call and the handle.
    const std::string report = nWinstandin::openHandlesReport();
    std::size_t lines = 0;
    for (std::size_t at = report.find("never handed out"); at != std::string::npos;
         at = report.find("never handed out", at + 1)) {
        ++lines;
    }
    EXPECT_EQ(lines, std::size(sets) + std::size(keys)) << report;
    EXPECT_NE(report.find("of SetupDiDestroyDeviceInfoList gave back 0xffffffffffffffff,"), std::string::npos)
        << report;
    EXPECT_NE(report.find("of RegCloseKey gave back 0,"), std::string::npos) << report;
    nWinstandin::reset();
    EXPECT_EQ(nWinstandin::openHandlesReport(), "");
}

TEST_F(Standin, AccountingCatchesAForgottenKey)
{
    tOpenedDevice opened(tDepth::hardwareKey);
    ASSERT_TRUE(opened.opened()) << opened.failure();
    EXPECT_EQ(nWinstandin::openDeviceInfoSets(), 1U);
    EXPECT_EQ(nWinstandin::openRegistryKeys(), 1U);

    // Forgetting the key: the check that every test's teardown makes reports it by name.
    SetupDiDestroyDeviceInfoList(opened.releaseSet());
    const HKEY hardware = opened.hardwareKey();
    const ::testing::AssertionResult check = everythingClosed();
    EXPECT_FALSE(check);
    EXPECT_NE(std::string(check.message()).find("hardware key of ROOT\\VOPXISIM\\0000"), std::string::npos)
        << check.message();
    EXPECT_NE(std::string(check.message()).find("SetupDiOpenDevRegKey"), std::string::npos) << check.message();

    // Clearing the tree does not hide the leak, and the key of the removed device is dead.
    tree_->clear();
    EXPECT_EQ(nWinstandin::openRegistryKeys(), 1U);
    HKEY properties = nullptr;
    EXPECT_EQ(RegOpenKeyExA(hardware, "DeviceProperties", 0, KEY_READ, &properties), ERROR_KEY_DELETED);

    EXPECT_EQ(RegCloseKey(opened.releaseHardwareKey()), ERROR_SUCCESS);
    EXPECT_TRUE(everythingClosed());
}

TEST_F(Standin, AccountingCatchesAForgottenSet)
{
    const tOpenedDevice opened(tDepth::set);
    ASSERT_TRUE(opened.opened()) << opened.failure();
    const ::testing::AssertionResult check = everythingClosed();
    EXPECT_FALSE(check);
    EXPECT_NE(std::string(check.message()).find("device information set"), std::string::npos) << check.message();
}

// An injected failure of a cleanup call still gives the handle back, so an allocation or
// fault sweep does not charge the caller with a leak it could not avoid.
TEST_F(Standin, FailedCleanupCallsStillRelease)
{
    tOpenedDevice opened(tDepth::hardwareKey);
    ASSERT_TRUE(opened.opened()) << opened.failure();
    ASSERT_TRUE(nWinstandin::failCall(tCall::regCloseKey, 1, ERROR_GEN_FAILURE));
    ASSERT_TRUE(nWinstandin::failCall(tCall::setupDiDestroyDeviceInfoList, 1, ERROR_GEN_FAILURE));
    EXPECT_EQ(RegCloseKey(opened.releaseHardwareKey()), ERROR_GEN_FAILURE);
    EXPECT_FALSE(SetupDiDestroyDeviceInfoList(opened.releaseSet()));
    EXPECT_TRUE(everythingClosed());
}

TEST_F(Standin, LastErrorBelongsToEachThread)
{
    SetLastError(ERROR_BUSY);
    DWORD seenElsewhere = 1;
    std::thread other([&seenElsewhere]() {
        seenElsewhere = GetLastError();
        SetLastError(ERROR_ACCESS_DENIED);
    });
    other.join();
    EXPECT_EQ(seenElsewhere, 0U);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUSY));
}

// Mutual exclusion across threads (ThreadSanitizer would report a plain counter raced on),
// and recursion by the owning thread.
TEST_F(Standin, CriticalSectionExcludesOtherThreadsAndRecurses)
{
    CRITICAL_SECTION lock;
    ASSERT_TRUE(createLock(&lock));
    long counter = 0;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&lock, &counter]() {
            for (int round = 0; round < kRounds; ++round) {
                EnterCriticalSection(&lock);
                EnterCriticalSection(&lock);
                const long seen = counter;
                counter = seen + 1;
                LeaveCriticalSection(&lock);
                LeaveCriticalSection(&lock);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(counter, long{kThreads} * kRounds);

    // Held by this thread, another one waits until it is left.
    EnterCriticalSection(&lock);
    std::atomic<bool> entered{false};
    std::thread waiter([&lock, &entered]() {
        EnterCriticalSection(&lock);
        entered = true;
        LeaveCriticalSection(&lock);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(entered.load());
    LeaveCriticalSection(&lock);
    waiter.join();
    EXPECT_TRUE(entered.load());
    DeleteCriticalSection(&lock);
}

// The action armed for a section runs once, on the thread that frees the section, right after
// it is free: not at a leave that leaves it held, nor at another section's release. reset()
// disarms it.
TEST_F(Standin, ActionAtNextReleaseRunsOnceWhenTheSectionIsFreed)
{
    CRITICAL_SECTION lock;
    CRITICAL_SECTION other;
    ASSERT_TRUE(createLock(&lock));
    ASSERT_TRUE(createLock(&other));
    std::vector<std::string> reportsAtRuns;
    std::vector<std::uint64_t> threadsAtRuns;
    const auto record = [&reportsAtRuns, &threadsAtRuns] {
        reportsAtRuns.push_back(nWinstandin::criticalSectionsReport());
        threadsAtRuns.push_back(nWinstandin::threadNumber());
    };
    nWinstandin::runAtNextRelease(&lock, record);
    EnterCriticalSection(&lock);
    EnterCriticalSection(&lock);
    EnterCriticalSection(&other);
    LeaveCriticalSection(&other);
    LeaveCriticalSection(&lock);
    EXPECT_TRUE(reportsAtRuns.empty());
    LeaveCriticalSection(&lock);
    EXPECT_EQ(reportsAtRuns, std::vector<std::string>{""});
    EXPECT_EQ(threadsAtRuns, std::vector<std::uint64_t>{nWinstandin::threadNumber()});
    EnterCriticalSection(&lock);
    LeaveCriticalSection(&lock);
    EXPECT_EQ(reportsAtRuns.size(), 1U);

    nWinstandin::runAtNextRelease(&lock, record);
    nWinstandin::reset();
    EnterCriticalSection(&lock);
    LeaveCriticalSection(&lock);
    EXPECT_EQ(reportsAtRuns.size(), 1U);
    DeleteCriticalSection(&other);
    DeleteCriticalSection(&lock);
}

// The accounting of critical sections names the section held, by whom and how deep, and each
// kind of misuse; a section entered as often as left, and deleted, leaves nothing to report.
TEST_F(Standin, CriticalSectionAccountingNamesTheHolderAndEachMisuse)
{
    CRITICAL_SECTION lock;
    ASSERT_TRUE(createLock(&lock));
    EnterCriticalSection(&lock);
    EnterCriticalSection(&lock);
    const std::string held = nWinstandin::criticalSectionsReport();
    EXPECT_NE(held.find("held by thread " + std::to_string(nWinstandin::threadNumber()) +
                        " (the calling thread), depth 2 (entered 2 times, left 0 times)"),
              std::string::npos)
        << held;
    std::uint64_t otherThread = 0;
    std::thread([&lock, &otherThread] {
        otherThread = nWinstandin::threadNumber();
        LeaveCriticalSection(&lock);  // not its section to leave
    }).join();
    LeaveCriticalSection(&lock);
    LeaveCriticalSection(&lock);
    EXPECT_EQ(nWinstandin::criticalSectionsReport(),
              "LeaveCriticalSection by a thread that does not hold the section: 1 times, last by thread " +
                  std::to_string(otherThread) + "\n");
    nWinstandin::reset();
    EXPECT_EQ(nWinstandin::criticalSectionsReport(), "");

    struct sMisuse {
        void (*misuse)(CRITICAL_SECTION& lock);
        const char* reported;
    };
    const sMisuse misuses[] = {
        {[](CRITICAL_SECTION& section) {
             EnterCriticalSection(&section);
             DeleteCriticalSection(&section);
         },
         "DeleteCriticalSection of a section that a thread holds: 1 times"},
        {[](CRITICAL_SECTION& section) {
             DeleteCriticalSection(&section);
             EnterCriticalSection(&section);
         },
         "EnterCriticalSection on a section not initialised (or deleted): 1 times"},
        {[](CRITICAL_SECTION& section) {
             DeleteCriticalSection(&section);
             LeaveCriticalSection(&section);
         },
         "LeaveCriticalSection on a section not initialised (or deleted): 1 times"},
        {[](CRITICAL_SECTION& section) {
             DeleteCriticalSection(&section);
             DeleteCriticalSection(&section);
         },
         "DeleteCriticalSection of a section not initialised (or deleted already): 1 times"},
        // Storage written over after InitializeCriticalSection: each call on it is refused and
        // reported. The enter and leave rows put the storage back and delete the section.
        {[](CRITICAL_SECTION& section) {
             const CRITICAL_SECTION initialised = section;
             wipe(section);
             EnterCriticalSection(&section);
             section = initialised;
             DeleteCriticalSection(&section);
         },
         "EnterCriticalSection on a section whose storage changed since it was initialised: 1 times"},
        {[](CRITICAL_SECTION& section) {
             EnterCriticalSection(&section);
             const CRITICAL_SECTION entered = section;
             wipe(section);
             LeaveCriticalSection(&section);
             section = entered;
             LeaveCriticalSection(&section);
             DeleteCriticalSection(&section);
         },
         "LeaveCriticalSection on a section whose storage changed since it was initialised: 1 times"},
        {[](CRITICAL_SECTION& section) {
             wipe(section);
             DeleteCriticalSection(&section);
         },
         "DeleteCriticalSection of a section whose storage changed since it was initialised: 1 times"},
        // Another section's storage copied over this one's is no longer this section's.
        {[](CRITICAL_SECTION& section) {
             CRITICAL_SECTION other;
             ASSERT_TRUE(createLock(&other));
             const CRITICAL_SECTION initialised = section;
             section = other;
             EnterCriticalSection(&section);
             section = initialised;
             DeleteCriticalSection(&section);
             DeleteCriticalSection(&other);
         },
         "EnterCriticalSection on a section whose storage changed since it was initialised: 1 times"},
    };
    for (const sMisuse& misuse : misuses) {
        SCOPED_TRACE(misuse.reported);
        ASSERT_TRUE(createLock(&lock));
        misuse.misuse(lock);
        const std::string report = nWinstandin::criticalSectionsReport();
        EXPECT_EQ(report.rfind(misuse.reported, 0), 0U) << report;
        nWinstandin::reset();
    }
    EXPECT_EQ(nWinstandin::criticalSectionsReport(), "");

    // A section written over is named while it is live, even before any call on it.
    ASSERT_TRUE(createLock(&lock));
    wipe(lock);
    char name[32];
    static_cast<void>(std::snprintf(name, sizeof name, "%p", static_cast<void*>(&lock)));
    EXPECT_EQ(nWinstandin::criticalSectionsReport(),
              "critical section " + std::string(name) + ": its storage changed since it was initialised\n");
    DeleteCriticalSection(&lock);
    nWinstandin::reset();
    EXPECT_EQ(nWinstandin::criticalSectionsReport(), "");
}

// Nothing the module calls may allocate through the global operator new: its allocation sweep
// replaces it. The whole discovery pass of an open, over devices whose keys and values are
// missing too, and the lock, counted here on this thread.
TEST_F(Standin, CallsMadeByTheModuleDoNotUseOperatorNew)
{
    nDeviceTree::addSupportedDevice(*tree_, "VO PXIe-9742", "Vendor", "S0002", 2);
    tree_->addInterface(tree_->addDevice(), kPxieInterfaceClass, true, "");  // no hardware key
    const int withoutProperties = tree_->addDevice();
    tree_->addInterface(withoutProperties, kPxieInterfaceClass, true, "");
    tree_->addHardwareKey(withoutProperties);
    const int withoutSerial = tree_->addDevice();
    tree_->addInterface(withoutSerial, kPxieInterfaceClass, true, "");
    tree_->setProperty(withoutSerial, nCommon::kModelNameValue, nValues::stringValue("VO PXIe-9731"));
    CRITICAL_SECTION lock;
    std::size_t allocations = 0;
    std::size_t listed = 0;
    bool created = false;
    {
        const nAllocationHook::tAllocationWindow window;
        created = createLock(&lock);
        EnterCriticalSection(&lock);
        for (int pass = 0; pass < 2; ++pass) {
            listed += nModuleWalk::discoveryPass();
        }
        LeaveCriticalSection(&lock);
        DeleteCriticalSection(&lock);
        allocations = window.allocations();
    }
    EXPECT_TRUE(created);
    EXPECT_EQ(listed, 6U) << "two passes over the three interfaces of supported devices";
    EXPECT_EQ(allocations, 0U);
}

// reset() gives back everything the machine held, the storage of its list of devices too, so
// that a fuzzer's input leaves no allocation behind for the next one to free.
TEST(StandinReset, FreesEverythingTheMachineHeld)
{
    nWinstandin::reset();
    const std::unique_ptr<nDeviceTree::tDeviceTree> tree = nDeviceTree::makeDeviceTree();
    const nAllocationHook::tCountingScope counting;
    const std::int64_t before = nAllocationHook::allocationCounts().liveBytes;
    for (int i = 0; i < 5; ++i) {
        nDeviceTree::addSupportedDevice(*tree, "VO PXIe-9731", "Vendor", "S000" + std::to_string(i));
    }
    const std::int64_t built = nAllocationHook::allocationCounts().liveBytes;
    nWinstandin::reset();
    EXPECT_GT(built, before);
    EXPECT_EQ(nAllocationHook::allocationCounts().liveBytes, before);
}

}  // namespace

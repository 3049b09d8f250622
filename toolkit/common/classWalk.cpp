#include "toolkit/common/classWalk.h"

namespace nCommon {

std::string sFailedCall::text() const
{
    return std::string(call != nullptr ? call : "no call") + " failed with Windows error " + std::to_string(error);
}

sFoundInterface identifyInterface(HDEVINFO set, const SP_DEVICE_INTERFACE_DATA& data)
{
    sFoundInterface found;
    found.data = data;
    found.device.cbSize = sizeof found.device;
    DWORD required = 0;
    // Asks for the size only: with no buffer this call reports failure even when it works, so
    // `required` is judged instead of the result.
    SetupDiGetDeviceInterfaceDetailA(set, &found.data, nullptr, 0, &required, nullptr);
    // The lower bound also ensures that the buffer can hold the fixed structure whose cbSize is
    // written below.
    if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A)) {
        found.failure = {"SetupDiGetDeviceInterfaceDetailA", GetLastError()};
        return found;
    }
    std::vector<char> buffer(required);
    auto* detail = reinterpret_cast<PSP_DEVICE_INTERFACE_DETAIL_DATA_A>(buffer.data());
    // SetupAPI expects the size of the fixed structure here, not of the whole buffer, which is
    // passed as `required`.
    detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
    if (SetupDiGetDeviceInterfaceDetailA(set, &found.data, detail, required, nullptr, &found.device) == FALSE) {
        found.failure = {"SetupDiGetDeviceInterfaceDetailA", GetLastError()};
        return found;
    }
    found.path = detail->DevicePath;
    char id[512];
    if (SetupDiGetDeviceInstanceIdA(set, &found.device, id, sizeof id, nullptr) == FALSE) {
        found.failure = {"SetupDiGetDeviceInstanceIdA", GetLastError()};
        return found;
    }
    found.instanceId = id;
    return found;
}

namespace {

// The reference string of a device path, empty when there is none.
std::string referenceOfDevicePath(const std::string& path)
{
    // In `\\?\a#{c}\r0` the brace is at 8 and the backslash at 9, so substr(10) gives "r0". A path
    // that ends at the brace gives an empty string.
    const std::size_t classEnd = path.find('}');
    return classEnd != std::string::npos && classEnd + 1 < path.size() && path[classEnd + 1] == '\\'
               ? path.substr(classEnd + 2)
               : std::string();
}

}  // namespace

std::string sFoundInterface::reference() const
{
    return referenceOfDevicePath(path);
}

// set_ is declared before interfaceClass_ and so initialised first; it must use the parameter, not
// the member.
tClassWalk::tClassWalk(tWhich which, const GUID& interfaceClass)
    : set_(SetupDiGetClassDevsA(
          &interfaceClass, nullptr, nullptr,
          which == tWhich::present ? DIGCF_PRESENT | DIGCF_DEVICEINTERFACE : DIGCF_DEVICEINTERFACE)),
      interfaceClass_(interfaceClass)
{
    if (!set_.valid()) {
        failure_ = {"SetupDiGetClassDevsA", GetLastError()};
    }
}

bool tClassWalk::next(sFoundInterface& found)
{
    // A failure is final: neither a set that did not open nor a broken enumeration is asked again.
    if (failure_.failed()) {
        return false;
    }
    SP_DEVICE_INTERFACE_DATA data{};
    data.cbSize = sizeof data;
    if (SetupDiEnumDeviceInterfaces(set_.get(), nullptr, &interfaceClass_, index_, &data) == FALSE) {
        const DWORD error = GetLastError();
        if (error != static_cast<DWORD>(ERROR_NO_MORE_ITEMS)) {
            failure_ = {"SetupDiEnumDeviceInterfaces", error};
        }
        return false;
    }
    // Advancing before identification lets the walk go on past an interface that cannot be
    // identified.
    ++index_;
    found = identifyInterface(set_.get(), data);
    return true;
}

// Starts at the current index, so interfaces already taken with next() are not returned again.
std::vector<sFoundInterface> tClassWalk::rest()
{
    std::vector<sFoundInterface> found;
    sFoundInterface one;
    while (next(one)) {
        // Moving from `one` is fine because next() assigns it whole before returning true.
        found.push_back(std::move(one));
    }
    return found;
}

sDeviceKeys openDeviceKeys(HDEVINFO set, const SP_DEVINFO_DATA& device, tKeyDepth depth)
{
    sDeviceKeys keys;
    SP_DEVINFO_DATA deviceData = device;
    keys.hardware.reset(SetupDiOpenDevRegKey(set, &deviceData, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ));
    if (!keys.hardware.valid()) {
        const DWORD error = GetLastError();
        keys.failure = {"SetupDiOpenDevRegKey", error};
        keys.outcome =
            error == static_cast<DWORD>(ERROR_KEY_DOES_NOT_EXIST) ? tKeysOpened::noHardwareKey : tKeysOpened::failed;
        return keys;
    }
    if (depth == tKeyDepth::hardwareKey) {
        keys.outcome = tKeysOpened::hardwareOnly;
        return keys;
    }
    // The registry call returns its error directly rather than through GetLastError. If it fails,
    // the hardware key stays open in the result.
    const LSTATUS opened = RegOpenKeyExA(keys.hardware.get(), kDevicePropertiesKey, 0, KEY_READ, keys.properties.out());
    if (opened != ERROR_SUCCESS) {
        keys.failure = {"RegOpenKeyExA", static_cast<DWORD>(opened)};
        keys.outcome = opened == ERROR_FILE_NOT_FOUND ? tKeysOpened::noDevicePropertiesKey : tKeysOpened::failed;
        return keys;
    }
    keys.outcome = tKeysOpened::both;
    return keys;
}

namespace {

// Only the last branch fills `failure`; a missing or too long value is told by the outcome alone.
sValueRead queryOutcome(sValueRead read, LSTATUS result)
{
    if (result == ERROR_SUCCESS) {
        read.outcome = tValueOutcome::read;
    } else if (result == ERROR_FILE_NOT_FOUND) {
        read.outcome = tValueOutcome::missing;
    } else if (result == ERROR_MORE_DATA) {
        read.outcome = tValueOutcome::tooLong;
    } else {
        read.outcome = tValueOutcome::failed;
        read.failure = {"RegQueryValueExA", static_cast<DWORD>(result)};
    }
    return read;
}

}  // namespace

sValueRead readExactValue(HKEY key, const char* name)
{
    sValueRead read;
    LSTATUS result = RegQueryValueExA(key, name, nullptr, &read.value.type, nullptr, &read.size);
    // A value that grows between the two queries is asked for again, a few times.
    for (int attempt = 0; result == ERROR_SUCCESS; ++attempt) {
        read.value.bytes.resize(read.size);
        DWORD got = read.size;
        result = RegQueryValueExA(key, name, nullptr, &read.value.type,
                                  read.value.bytes.empty() ? nullptr : read.value.bytes.data(), &got);
        // Attempts 0 to 2 may retry, so there are at most four reads. If 4 bytes became 10, `got`
        // is 10, and resetting `result` keeps the loop running with a 10-byte buffer.
        if (result == ERROR_MORE_DATA && attempt < 3) {
            read.size = got;
            result = ERROR_SUCCESS;
            continue;
        }
        if (result == ERROR_SUCCESS) {
            // The value may also have shrunk since the size query, so the bytes are cut to what
            // was read.
            read.size = got;
            read.value.bytes.resize(got);
        }
        break;
    }
    if (result == ERROR_MORE_DATA) {
        // Still growing: a read that failed, not a value too long for a buffer of ours.
        read.failure = {"RegQueryValueExA", static_cast<DWORD>(result)};
        read.outcome = tValueOutcome::failed;
        return read;
    }
    return queryOutcome(std::move(read), result);
}

sValueRead readValueInto(HKEY key, const char* name, std::size_t capacity)
{
    sValueRead read;
    read.value.bytes.assign(capacity, 0);
    read.size = static_cast<DWORD>(capacity);
    // `size` goes in as the capacity and comes back as the value's size: 3 bytes read into 8 give
    // size 3 and 8 bytes.
    const LSTATUS result = RegQueryValueExA(key, name, nullptr, &read.value.type, read.value.bytes.data(), &read.size);
    return queryOutcome(std::move(read), result);
}

sValueRead readRegistryProperty(HDEVINFO set, const SP_DEVINFO_DATA& device, DWORD property)
{
    sValueRead read;
    SP_DEVINFO_DATA deviceData = device;
    // A property that grows between the two calls is asked for again, a few times.
    for (int attempt = 0;; ++attempt) {
        read.value.bytes.resize(read.size);
        DWORD required = 0;
        if (SetupDiGetDeviceRegistryPropertyA(set, &deviceData, property, &read.value.type,
                                              read.value.bytes.empty() ? nullptr : read.value.bytes.data(), read.size,
                                              &required) != FALSE) {
            read.size = required;
            read.value.bytes.resize(required);
            read.outcome = tValueOutcome::read;
            return read;
        }
        const DWORD error = GetLastError();
        if (error == static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER) && required > read.size && attempt < 3) {
            read.size = required;
            continue;
        }
        read.value.bytes.clear();
        if (error == static_cast<DWORD>(ERROR_INVALID_DATA)) {
            read.outcome = tValueOutcome::missing;
        } else {
            read.outcome = tValueOutcome::failed;
            read.failure = {"SetupDiGetDeviceRegistryPropertyA", error};
        }
        return read;
    }
}

}  // namespace nCommon

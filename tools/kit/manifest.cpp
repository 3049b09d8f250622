#include "tools/kit/manifest.h"

#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace nKit {

namespace {

using nlohmann::json;

std::vector<sExpectedSkip> expectedSkips(const json& program, const char* system, const std::string& where)
{
    std::vector<sExpectedSkip> skips;
    const auto skipped = program.find("skipped");
    if (skipped == program.end()) {
        return skips;
    }
    const auto list = skipped->find(system);
    if (list == skipped->end()) {
        return skips;
    }
    if (!list->is_array()) {
        throw std::runtime_error(where + ": skipped." + system + " is not a list");
    }
    for (const json& each : *list) {
        if (!each.is_object() || !each.contains("cases") || !each["cases"].is_string() || !each.contains("reason") ||
            !each["reason"].is_string() || each["reason"].get<std::string>().empty()) {
            throw std::runtime_error(where + ": each of skipped." + system +
                                     " needs \"cases\" and a \"reason\" that is not empty");
        }
        skips.push_back({each["cases"].get<std::string>(), each["reason"].get<std::string>()});
    }
    return skips;
}

}  // namespace

std::vector<sProgram> parseManifest(const std::string& text)
{
    json manifest;
    try {
        manifest = json::parse(text);
    } catch (const json::exception& error) {
        throw std::runtime_error(std::string("not valid JSON: ") + error.what());
    }
    if (!manifest.is_object() || !manifest.contains("programs") || !manifest["programs"].is_array()) {
        throw std::runtime_error("no list \"programs\"");
    }
    std::vector<sProgram> programs;
    std::set<std::string> names;
    for (const json& each : manifest["programs"]) {
        if (!each.is_object() || !each.contains("name") || !each["name"].is_string() ||
            each["name"].get<std::string>().empty()) {
            throw std::runtime_error("a program without a name");
        }
        sProgram program;
        program.name = each["name"].get<std::string>();
        const std::string where = "program " + program.name;
        if (!names.insert(program.name).second) {
            throw std::runtime_error(where + " is listed twice");
        }
        if (each.contains("arguments")) {
            if (!each["arguments"].is_array()) {
                throw std::runtime_error(where + ": arguments is not a list");
            }
            for (const json& argument : each["arguments"]) {
                if (!argument.is_string()) {
                    throw std::runtime_error(where + ": an argument that is not text");
                }
                program.arguments.push_back(argument.get<std::string>());
            }
        }
        if (!each.contains("timeout") || !each["timeout"].is_number_integer() || each["timeout"].get<int>() <= 0) {
            throw std::runtime_error(where + ": timeout (seconds, above 0) is missing");
        }
        program.timeoutSeconds = each["timeout"].get<int>();
        if (!each.contains("alone") || !each["alone"].is_boolean()) {
            throw std::runtime_error(where + ": alone (true or false) is missing");
        }
        program.alone = each["alone"].get<bool>();
        const std::string devices = each.value("devices", std::string());
        if (devices == "none") {
            program.devices = tDeviceSource::none;
        } else if (devices == "simulated") {
            program.devices = tDeviceSource::simulated;
        } else if (devices == "system") {
            program.devices = tDeviceSource::system;
        } else {
            std::string message = where;
            message += ": devices is \"" + devices + "\", not none, simulated or system";
            throw std::runtime_error(message);
        }
        program.skippedUnderWine = expectedSkips(each, "wine", where);
        program.skippedOnWindows = expectedSkips(each, "windows", where);
        programs.push_back(program);
    }
    if (programs.empty()) {
        throw std::runtime_error("no programs");
    }
    return programs;
}

const char* deviceSourceValue(tDeviceSource source)
{
    switch (source) {
        case tDeviceSource::simulated:
            return "simulated";
        case tDeviceSource::system:
            return "system";
        case tDeviceSource::none:
            break;
    }
    return "";
}

}  // namespace nKit

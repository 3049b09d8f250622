#include "tools/find/explanationReport.h"

#include <nlohmann/json.hpp>

#include "toolkit/common/product.h"
#include "tools/find/reports.h"
#include "values/registryTypes.h"

namespace nFind {

namespace {

using tJson = nlohmann::ordered_json;

// A field of a line, as its verdict's words name it: {name}.
struct sField {
    const char* name;
    // The field in words.
    std::string (*text)(const sExplainedInterface& explained);
    // Writes the field into a JSON line under its name; null for what is no field of the line.
    void (*json)(const sExplainedInterface& explained, tJson& line);
};

const sField kFields[] = {
    {"item", [](const sExplainedInterface& e) { return std::to_string(e.item); },
     [](const sExplainedInterface& e, tJson& line) { line["item"] = e.item; }},
    {"value", [](const sExplainedInterface& e) { return e.value; },
     [](const sExplainedInterface& e, tJson& line) { line["value"] = e.value; }},
    {"size", [](const sExplainedInterface& e) { return std::to_string(e.size); },
     [](const sExplainedInterface& e, tJson& line) { line["size"] = e.size; }},
    {"model", [](const sExplainedInterface& e) { return escapedText(e.model); },
     [](const sExplainedInterface& e, tJson& line) { line["model"] = escapedText(e.model); }},
    {"call", [](const sExplainedInterface& e) { return e.call; },
     [](const sExplainedInterface& e, tJson& line) { line["call"] = e.call; }},
    {"windowsError", [](const sExplainedInterface& e) { return std::to_string(e.windowsError); },
     [](const sExplainedInterface& e, tJson& line) { line["windowsError"] = e.windowsError; }},
    {"status", [](const sExplainedInterface& e) { return nHost::statusText(e.status); },
     [](const sExplainedInterface& e, tJson& line) {
         line["status"] = e.status;
         line["statusName"] = nHost::statusText(e.status);
     }},
    {"bufferSize", [](const sExplainedInterface& /*e*/) { return std::to_string(nCommon::kPropertyBufferSize); },
     nullptr},
    {"propertiesKey", [](const sExplainedInterface& /*e*/) { return std::string(nCommon::kDevicePropertiesKey); },
     nullptr},
};

const sField* fieldNamed(const std::string& name)
{
    for (const sField& field : kFields) {
        if (name == field.name) {
            return &field;
        }
    }
    return nullptr;
}

// Calls `each` for every {name} of the verdict's words with its field, in order, and returns
// the words with the fields' text in their places.
template <typename tEach>
std::string fillWords(const sExplainedInterface& explained, tEach each)
{
    const std::string words = verdictRow(explained.verdict).words;
    std::string text;
    std::size_t at = 0;
    // With the words "listed as item {item}" and item 0, open is 15 and close is 20: the 15
    // characters before the brace are copied, then "0", and at becomes 21, the end of the words.
    while (at < words.size()) {
        const std::size_t open = words.find('{', at);
        // Without an opening brace, close takes over npos, so the single test below catches both a
        // missing mark and an unclosed one; the rest is then copied as it stands.
        const std::size_t close = open == std::string::npos ? open : words.find('}', open);
        if (close == std::string::npos) {
            text += words.substr(at);
            break;
        }
        text += words.substr(at, open - at);
        // A mark that kFields does not know drops out of the text together with its braces and
        // does not reach the callback.
        const sField* field = fieldNamed(words.substr(open + 1, close - open - 1));
        if (field != nullptr) {
            text += field->text(explained);
            each(*field);
        }
        at = close + 1;
    }
    return text;
}

// What the system tells of the line's device, in words ("location \"PXI chassis 1, slot 2\"",
// "serial \"01D4A7F2\"", "location could not be read (...)"), one piece per fact.
std::vector<std::string> factTexts(const sExplainedInterface& explained)
{
    std::vector<std::string> pieces;
    for (const sDeviceFact& fact : explained.facts) {
        pieces.push_back(fact.readable ? std::string(fact.words) + " \"" + escapedText(fact.text) + "\""
                                       : std::string(fact.words) + " could not be read (" + fact.call +
                                             " failed: Windows error " + std::to_string(fact.windowsError) + ")");
    }
    return pieces;
}

}  // namespace

std::string verdictText(const sExplainedInterface& explained)
{
    std::string text = fillWords(explained, [](const sField& /*field*/) {});
    for (const sValueTypeNote& note : explained.types) {
        text += "; " + note.value + " is " + nValues::registryTypeText(note.type);
    }
    return text;
}

std::vector<std::string> wrappedFacts(const std::vector<std::string>& pieces)
{
    const std::string indent = "    ";
    const std::string cut = "...";
    std::vector<std::string> lines;
    for (std::string piece : pieces) {
        if (indent.size() + piece.size() > kTableWidth) {
            piece.resize(kTableWidth - indent.size() - cut.size());
            piece += cut;
        }
        if (!lines.empty() && lines.back().size() + 2 + piece.size() <= kTableWidth) {
            lines.back() += ", " + piece;
        } else {
            lines.push_back(indent + piece);
        }
    }
    return lines;
}

void printExplanation(const sExplanation& explanation, std::ostream& out)
{
    out << "\nWhy each interface of the supported class is listed or not, in enumeration order;\n"
           "below each, what the system tells of its device:\n";
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"Device instance id", "Reference", "Verdict"});
    for (const sExplainedInterface& explained : explanation.interfaces) {
        rows.push_back({explained.instanceId.empty() ? "(enumeration)" : explained.instanceId,
                        explained.reference.empty() ? "-" : explained.reference, verdictText(explained)});
    }
    const std::vector<std::string> lines = columnLines(rows);
    out << lines[0] << '\n' << lines[1] << '\n';
    for (std::size_t line = 0; line < explanation.interfaces.size(); ++line) {
        out << lines[line + 2] << '\n';
        for (const std::string& facts : wrappedFacts(factTexts(explanation.interfaces[line]))) {
            out << facts << '\n';
        }
    }
    out << explanation.interfaces.size()
        << (explanation.interfaces.size() == 1 ? " interface explained\n" : " interfaces explained\n");
    for (const std::string& fault : explanation.faults) {
        out << "fault of the module: " << fault << '\n';
    }
}

void printExplanationJson(const std::vector<nHost::sFoundDevice>& devices, const sExplanation& explanation,
                          std::ostream& out)
{
    tJson document = listingJson(devices);
    tJson lines = tJson::array();
    for (const sExplainedInterface& explained : explanation.interfaces) {
        tJson line = {{"instanceId", explained.instanceId},
                      {"reference", explained.reference},
                      {"verdict", verdictRow(explained.verdict).code}};
        fillWords(explained, [&](const sField& field) {
            if (field.json != nullptr) {
                field.json(explained, line);
            }
        });
        if (!explained.types.empty()) {
            tJson types = tJson::object();
            for (const sValueTypeNote& note : explained.types) {
                types[note.value] = nValues::registryTypeText(note.type);
            }
            line["types"] = types;
        }
        tJson device = tJson::object();
        tJson unreadable = tJson::object();
        for (const sDeviceFact& fact : explained.facts) {
            if (fact.readable) {
                device[fact.field] = escapedText(fact.text);
            } else {
                unreadable[fact.field] = {{"call", fact.call}, {"windowsError", fact.windowsError}};
            }
        }
        line["device"] = device;
        if (!unreadable.empty()) {
            line["unreadable"] = unreadable;
        }
        lines.push_back(line);
    }
    document["explanation"] = lines;
    document["faults"] = explanation.faults;
    printJsonDocument(document, out);
}

}  // namespace nFind

#include "tools/kit/report.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>

namespace nKit {

namespace {

// One tag of an XML text: its name, its attributes, and whether it opens, closes or is empty.
struct sTag {
    std::string name;
    std::map<std::string, std::string> attributes;
    bool closing = false;
    bool empty = false;
};

std::string decodedEntities(const std::string& text)
{
    std::string decoded;
    for (std::string::size_type at = 0; at < text.size(); ++at) {
        if (text[at] != '&') {
            decoded += text[at];
            continue;
        }
        const std::string::size_type end = text.find(';', at);
        if (end == std::string::npos) {
            throw std::runtime_error("an unterminated entity");
        }
        const std::string entity = text.substr(at + 1, end - at - 1);
        static const std::map<std::string, char> kNamed = {
            {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
        const auto named = kNamed.find(entity);
        if (named != kNamed.end()) {
            decoded += named->second;
        } else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const unsigned long code = std::strtoul(entity.c_str() + (hex ? 2 : 1), nullptr, hex ? 16 : 10);
            if (code < 0x80) {
                decoded += static_cast<char>(code);
            } else if (code < 0x800) {
                decoded += static_cast<char>(0xC0 | (code >> 6));
                decoded += static_cast<char>(0x80 | (code & 0x3F));
            } else {
                decoded += static_cast<char>(0xE0 | ((code >> 12) & 0x0F));
                decoded += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                decoded += static_cast<char>(0x80 | (code & 0x3F));
            }
        } else {
            throw std::runtime_error("an unknown entity &" + entity + ";");
        }
        at = end;
    }
    return decoded;
}

// Reads an XML text tag by tag, with the character data between tags (CDATA sections included).
class tXmlReader {
public:
    explicit tXmlReader(const std::string& text) : text_(text) {}

    // The next tag; false at the end. `data` gets the character data before it.
    bool next(sTag& tag, std::string& data)
    {
        data.clear();
        for (;;) {
            const std::string::size_type open = text_.find('<', at_);
            if (open == std::string::npos) {
                data += decodedEntities(text_.substr(at_));
                at_ = text_.size();
                return false;
            }
            data += decodedEntities(text_.substr(at_, open - at_));
            if (text_.compare(open, 9, "<![CDATA[") == 0) {
                const std::string::size_type end = text_.find("]]>", open);
                if (end == std::string::npos) {
                    throw std::runtime_error("an unterminated CDATA section");
                }
                data += text_.substr(open + 9, end - open - 9);
                at_ = end + 3;
                continue;
            }
            if (text_.compare(open, 4, "<!--") == 0 || text_.compare(open, 2, "<?") == 0 ||
                text_.compare(open, 2, "<!") == 0) {
                const char* ending = text_.compare(open, 4, "<!--") == 0 ? "-->" : ">";
                const std::string::size_type end = text_.find(ending, open);
                if (end == std::string::npos) {
                    throw std::runtime_error("an unterminated declaration or comment");
                }
                at_ = end + std::string(ending).size();
                continue;
            }
            tag = readTag(open);
            return true;
        }
    }

private:
    sTag readTag(std::string::size_type open)
    {
        sTag tag;
        std::string::size_type at = open + 1;
        if (at < text_.size() && text_[at] == '/') {
            tag.closing = true;
            ++at;
        }
        const auto skipSpace = [&] {
            while (at < text_.size() &&
                   (text_[at] == ' ' || text_[at] == '\t' || text_[at] == '\r' || text_[at] == '\n')) {
                ++at;
            }
        };
        const auto readName = [&] {
            const std::string::size_type start = at;
            while (at < text_.size() && text_[at] != ' ' && text_[at] != '\t' && text_[at] != '\r' &&
                   text_[at] != '\n' && text_[at] != '>' && text_[at] != '/' && text_[at] != '=') {
                ++at;
            }
            return text_.substr(start, at - start);
        };
        tag.name = readName();
        if (tag.name.empty()) {
            throw std::runtime_error("a tag without a name");
        }
        for (;;) {
            skipSpace();
            if (at >= text_.size()) {
                throw std::runtime_error("an unterminated tag <" + tag.name);
            }
            if (text_[at] == '>') {
                at_ = at + 1;
                return tag;
            }
            if (text_.compare(at, 2, "/>") == 0) {
                tag.empty = true;
                at_ = at + 2;
                return tag;
            }
            const std::string name = readName();
            skipSpace();
            if (name.empty() || at >= text_.size() || text_[at] != '=') {
                throw std::runtime_error("a broken attribute in <" + tag.name);
            }
            ++at;
            skipSpace();
            if (at >= text_.size() || (text_[at] != '"' && text_[at] != '\'')) {
                throw std::runtime_error("an unquoted attribute in <" + tag.name);
            }
            const char quote = text_[at];
            const std::string::size_type end = text_.find(quote, at + 1);
            if (end == std::string::npos) {
                throw std::runtime_error("an unterminated attribute in <" + tag.name);
            }
            tag.attributes[name] = decodedEntities(text_.substr(at + 1, end - at - 1));
            at = end + 1;
        }
    }

    const std::string& text_;
    std::string::size_type at_ = 0;
};

std::string attribute(const sTag& tag, const char* name)
{
    const auto found = tag.attributes.find(name);
    return found == tag.attributes.end() ? std::string() : found->second;
}

std::string seconds(double value)
{
    char text[32];
    static_cast<void>(std::snprintf(text, sizeof text, "%.3f", value));
    return text;
}

}  // namespace

std::vector<sCase> casesOfGtestXml(const std::string& xml)
{
    tXmlReader reader(xml);
    std::vector<sCase> cases;
    bool sawSuites = false;
    bool inCase = false;
    std::string suite;
    sTag tag;
    std::string data;
    // The element a failure's or skip's text belongs to.
    std::string openDetail;
    while (reader.next(tag, data)) {
        if (!openDetail.empty() && inCase) {
            cases.back().detail += data;
        }
        if (tag.name == "testsuites" && !tag.closing) {
            sawSuites = true;
        } else if (tag.name == "testsuite" && !tag.closing) {
            suite = attribute(tag, "name");
        } else if (tag.name == "testcase" && !tag.closing) {
            sCase each;
            each.suite = attribute(tag, "classname").empty() ? suite : attribute(tag, "classname");
            each.name = attribute(tag, "name");
            each.seconds = std::strtod(attribute(tag, "time").c_str(), nullptr);
            if (attribute(tag, "status") == "notrun") {
                each.outcome = tOutcome::skipped;
                each.message = "not run (disabled)";
            } else if (attribute(tag, "result") == "skipped" || attribute(tag, "result") == "suppressed") {
                each.outcome = tOutcome::skipped;
            }
            cases.push_back(each);
            inCase = !tag.empty;
        } else if (tag.name == "testcase" && tag.closing) {
            inCase = false;
        } else if ((tag.name == "failure" || tag.name == "error") && inCase && !tag.closing) {
            sCase& each = cases.back();
            if (each.outcome != tOutcome::failed) {
                each.message = attribute(tag, "message");
            }
            each.outcome = tOutcome::failed;
            openDetail = tag.empty ? "" : tag.name;
        } else if (tag.name == "skipped" && inCase && !tag.closing) {
            sCase& each = cases.back();
            if (each.outcome != tOutcome::failed) {
                each.outcome = tOutcome::skipped;
                each.message = attribute(tag, "message");
            }
            openDetail = tag.empty ? "" : tag.name;
        } else if (tag.closing && tag.name == openDetail) {
            openDetail.clear();
        }
    }
    if (!sawSuites) {
        throw std::runtime_error("no <testsuites> element: not a GoogleTest XML report");
    }
    return cases;
}

std::string xmlEscaped(const std::string& text)
{
    std::string escaped;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '&':
                escaped += "&amp;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&apos;";
                break;
            default:
                escaped += byte < 0x20 && c != '\n' && c != '\r' && c != '\t' ? '?' : c;
                break;
        }
    }
    return escaped;
}

std::string junitReport(const std::vector<sProgramResult>& programs, const tProperties& properties)
{
    std::size_t tests = 0;
    std::size_t failures = 0;
    std::size_t skipped = 0;
    double total = 0;
    std::string suites;
    for (const sProgramResult& program : programs) {
        std::size_t programFailures = 0;
        std::size_t programSkipped = 0;
        std::string cases;
        for (const sCase& each : program.cases) {
            cases += "    <testcase classname=\"" + xmlEscaped(program.program + "." + each.suite) + "\" name=\"" +
                     xmlEscaped(each.name) + "\" time=\"" + seconds(each.seconds) + "\"";
            if (each.outcome == tOutcome::passed) {
                cases += "/>\n";
                continue;
            }
            const char* element = each.outcome == tOutcome::failed ? "failure" : "skipped";
            cases += ">\n      <";
            cases += element;
            cases += " message=\"" + xmlEscaped(each.message) + "\">";
            cases += xmlEscaped(each.detail);
            cases += "</";
            cases += element;
            cases += ">\n    </testcase>\n";
            (each.outcome == tOutcome::failed ? programFailures : programSkipped) += 1;
        }
        std::string programProperties;
        for (const auto& property : properties) {
            programProperties += "      <property name=\"" + xmlEscaped(property.first) + "\" value=\"" +
                                 xmlEscaped(property.second) + "\"/>\n";
        }
        suites += "  <testsuite name=\"" + xmlEscaped(program.program) + "\" tests=\"" +
                  std::to_string(program.cases.size()) + "\" failures=\"" + std::to_string(programFailures) +
                  "\" errors=\"0\" skipped=\"" + std::to_string(programSkipped) + "\" time=\"" +
                  seconds(program.seconds) + "\">\n    <properties>\n";
        suites += programProperties;
        suites += "    </properties>\n";
        suites += cases;
        suites += "  </testsuite>\n";
        tests += program.cases.size();
        failures += programFailures;
        skipped += programSkipped;
        total += program.seconds;
    }
    std::string report = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"vopxi-kit\" tests=\"" +
                         std::to_string(tests) + "\" failures=\"" + std::to_string(failures) +
                         "\" errors=\"0\" skipped=\"" + std::to_string(skipped) + "\" time=\"" + seconds(total) +
                         "\">\n";
    report += suites;
    report += "</testsuites>\n";
    return report;
}

bool matchesGlob(const std::string& pattern, const std::string& text)
{
    // The last '*' seen and where in the text it stood: on a mismatch it takes one more character.
    std::string::size_type p = 0;
    std::string::size_type t = 0;
    std::string::size_type star = std::string::npos;
    std::string::size_type starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starText = t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') {
        ++p;
    }
    return p == pattern.size();
}

}  // namespace nKit

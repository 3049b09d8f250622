// What vopxi-kit reports: the cases of each program, read from GoogleTest's XML output, and the
// one JUnit report made of them. Standard C++ only.
#ifndef VOPXILUR_TOOLS_KIT_REPORT_H
#define VOPXILUR_TOOLS_KIT_REPORT_H

#include <string>
#include <utility>
#include <vector>

namespace nKit {

enum class tOutcome { passed, failed, skipped };

struct sCase {
    std::string suite;  // GoogleTest's suite ("Machines/DeviceTreeAsTheWalkSeesIt")
    std::string name;   // its case ("MatchesTheTable/0")
    double seconds = 0;
    tOutcome outcome = tOutcome::passed;
    std::string message;  // why it failed or was skipped
    std::string detail;   // what it printed about it
};

struct sProgramResult {
    std::string program;
    std::vector<sCase> cases;
    double seconds = 0;
};

using tProperties = std::vector<std::pair<std::string, std::string>>;

// The cases of one GoogleTest XML report. Throws std::runtime_error when the text is not one.
std::vector<sCase> casesOfGtestXml(const std::string& xml);

// The JUnit XML report: one testsuite per program, each with `properties`, its cases as
// testcases of class "program.suite".
std::string junitReport(const std::vector<sProgramResult>& programs, const tProperties& properties);

// `text` with XML's five characters escaped, and any byte XML 1.0 cannot hold given as '?'.
std::string xmlEscaped(const std::string& text);

// Whether `text` matches `pattern`, in which '*' stands for any text and '?' for one character.
bool matchesGlob(const std::string& pattern, const std::string& text);

}  // namespace nKit

#endif

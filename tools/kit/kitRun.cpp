#include "tools/kit/kitRun.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>

#include <windows.h>

#include "tools/kit/manifest.h"
#include "tools/kit/report.h"
#include "tools/kit/systemFacts.h"

namespace nKit {

namespace {

constexpr const char* kUsage =
    "Usage: vopxi-kit run [--module PATH] [--junit FILE] [--filter PATTERN] [--jobs N] [--work FOLDER]\n";

// How much of a program's output a failed case carries.
constexpr std::size_t kTailBytes = 4000;

struct sOptions {
    std::string module;
    std::string junit;
    std::string filter = "*";
    std::string work;
    unsigned jobs = 1;
};

bool parseOptions(const std::vector<std::string>& arguments, sOptions& options)
{
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& option = arguments[at];
        if (at + 1 >= arguments.size()) {
            static_cast<void>(std::fprintf(stderr, "vopxi-kit: %s needs a value\n", option.c_str()));
            return false;
        }
        const std::string& value = arguments[++at];
        if (option == "--module") {
            options.module = value;
        } else if (option == "--junit") {
            options.junit = value;
        } else if (option == "--filter") {
            options.filter = value;
        } else if (option == "--work") {
            options.work = value;
        } else if (option == "--jobs") {
            char* end = nullptr;
            const unsigned long jobs = std::strtoul(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0' || jobs == 0 || jobs > MAXIMUM_WAIT_OBJECTS) {
                static_cast<void>(std::fprintf(stderr, "vopxi-kit: --jobs %s is not a number from 1 to %d\n",
                                               value.c_str(), MAXIMUM_WAIT_OBJECTS));
                return false;
            }
            options.jobs = static_cast<unsigned>(jobs);
        } else {
            static_cast<void>(std::fprintf(stderr, "vopxi-kit: no option %s\n", option.c_str()));
            return false;
        }
    }
    return true;
}

std::string fullPath(const std::string& path)
{
    char full[MAX_PATH * 4] = {};
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

std::string kitFolder()
{
    char path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    std::string folder(path, length < sizeof path ? length : 0);
    folder.resize(folder.find_last_of("\\/") + 1);
    return folder;
}

bool isFile(const std::string& path)
{
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool readFile(const std::string& path, std::string& text)
{
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        return false;
    }
    std::ostringstream content;
    content << file.rdbuf();
    text = content.str();
    return true;
}

std::string tail(const std::string& text)
{
    return text.size() <= kTailBytes ? text : "..." + text.substr(text.size() - kTailBytes);
}

std::string quoted(const std::string& argument)
{
    return "\"" + argument + "\"";
}

// One program of the kit started in a job object of its own, its output in a file.
class tStartedProgram {
public:
    tStartedProgram(const std::string& commandLine, const std::string& outputFile, int timeoutSeconds)
        : outputFile_(outputFile),
          startedAt_(GetTickCount64()),
          deadline_(startedAt_ + static_cast<ULONGLONG>(timeoutSeconds) * 1000U)
    {
        SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
        output_ = CreateFileA(outputFile.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        input_ =
            CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
        job_ = CreateJobObjectA(nullptr, nullptr);
        if (output_ == INVALID_HANDLE_VALUE || input_ == INVALID_HANDLE_VALUE || job_ == nullptr) {
            failure_ = "cannot prepare its run (error " + std::to_string(GetLastError()) + ")";
            return;
        }
        // The program and everything it starts end when the job's last handle closes: at the
        // end of its run, or when the runner itself ends.
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job_, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = input_;
        startup.hStdOutput = output_;
        startup.hStdError = output_;
        std::string line = commandLine;
        if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, CREATE_SUSPENDED, nullptr, nullptr, &startup,
                           &process_) == 0) {
            failure_ = "cannot be started (error " + std::to_string(GetLastError()) + ")";
            process_ = PROCESS_INFORMATION{};
            return;
        }
        if (AssignProcessToJobObject(job_, process_.hProcess) == 0) {
            failure_ = "cannot be put in a job object (error " + std::to_string(GetLastError()) + ")";
            TerminateProcess(process_.hProcess, 1);
            return;
        }
        ResumeThread(process_.hThread);
    }

    tStartedProgram(const tStartedProgram&) = delete;
    tStartedProgram& operator=(const tStartedProgram&) = delete;

    ~tStartedProgram()
    {
        for (HANDLE handle : {process_.hThread, process_.hProcess, job_}) {
            if (handle != nullptr) {
                CloseHandle(handle);
            }
        }
        for (HANDLE handle : {output_, input_}) {
            if (handle != INVALID_HANDLE_VALUE) {
                CloseHandle(handle);
            }
        }
    }

    // Empty when it runs.
    const std::string& failure() const { return failure_; }
    HANDLE process() const { return process_.hProcess; }
    ULONGLONG deadline() const { return deadline_; }
    double seconds() const { return static_cast<double>(GetTickCount64() - startedAt_) / 1000.0; }

    // Once the process ended or its time is up: its exit code, and whether it was ended.
    void finish(bool timedOut)
    {
        timedOut_ = timedOut;
        if (timedOut) {
            TerminateJobObject(job_, 1);
            WaitForSingleObject(process_.hProcess, INFINITE);
        }
        GetExitCodeProcess(process_.hProcess, &exitCode_);
        // What it started and left running ends with it.
        TerminateJobObject(job_, 1);
        CloseHandle(output_);
        output_ = INVALID_HANDLE_VALUE;
    }

    bool timedOut() const { return timedOut_; }
    DWORD exitCode() const { return exitCode_; }
    std::string output() const
    {
        std::string text;
        readFile(outputFile_, text);
        return text;
    }

private:
    std::string outputFile_;
    ULONGLONG startedAt_;
    ULONGLONG deadline_;
    HANDLE output_ = INVALID_HANDLE_VALUE;
    HANDLE input_ = INVALID_HANDLE_VALUE;
    HANDLE job_ = nullptr;
    PROCESS_INFORMATION process_{};
    std::string failure_;
    bool timedOut_ = false;
    DWORD exitCode_ = 0;
};

// Runs one program to its end or its timeout.
void runToEnd(tStartedProgram& started)
{
    if (!started.failure().empty()) {
        return;
    }
    const ULONGLONG now = GetTickCount64();
    const DWORD wait = started.deadline() > now ? static_cast<DWORD>(started.deadline() - now) : 0;
    started.finish(WaitForSingleObject(started.process(), wait) == WAIT_TIMEOUT);
}

// The full names of a GoogleTest program's cases, from its --gtest_list_tests output.
std::vector<std::string> listedCases(const std::string& listing)
{
    std::vector<std::string> names;
    std::istringstream lines(listing);
    std::string line;
    std::string suite;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        const std::string::size_type comment = line.find("  #");
        if (comment != std::string::npos) {
            line.resize(comment);
        }
        if (line.empty()) {
            continue;
        }
        if (line.compare(0, 2, "  ") == 0) {
            names.push_back(suite + line.substr(2));
        } else if (line.back() == '.') {
            suite = line;
        }
    }
    return names;
}

std::string joined(const std::vector<std::string>& parts, const char* between)
{
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : between) + part;
    }
    return text;
}

// A failed case of the program itself: it did not run to a report.
sCase programFailure(const std::string& name, const std::string& message, const std::string& output)
{
    sCase failure;
    failure.suite = "(program)";
    failure.name = name;
    failure.outcome = tOutcome::failed;
    failure.message = message;
    failure.detail = tail(output);
    return failure;
}

class tKitRun {
public:
    tKitRun(std::string kit, std::string work, bool underWine)
        : kit_(std::move(kit)), work_(std::move(work)), underWine_(underWine)
    {
    }

    // Lists the program's cases and starts it with the cases this system skips left out.
    std::unique_ptr<tStartedProgram> start(const sProgram& program, sProgramResult& result)
    {
        result.program = program.name;
        const std::string executable = kit_ + "programs\\" + program.name + ".exe";
        SetEnvironmentVariableA("VOPXILUR_DEVICE_SOURCE",
                                program.devices == tDeviceSource::none ? nullptr : deviceSourceValue(program.devices));
        std::string listCommand = quoted(executable) + " --gtest_list_tests";
        for (const std::string& argument : program.arguments) {
            if (argument.rfind("--gtest_filter=", 0) == 0) {
                listCommand += " " + quoted(argument);
            }
        }
        tStartedProgram listing(listCommand, work_ + program.name + ".list.txt", program.timeoutSeconds);
        runToEnd(listing);
        if (!listing.failure().empty() || listing.timedOut() || listing.exitCode() != 0) {
            result.cases.push_back(programFailure(
                "list",
                executable + (listing.failure().empty()
                                  ? " did not list its cases (exit code " + std::to_string(listing.exitCode()) + ")"
                                  : " " + listing.failure()),
                listing.output()));
            return nullptr;
        }
        const std::vector<std::string> cases = listedCases(listing.output());
        std::vector<std::string> left;
        for (const sExpectedSkip& skip : underWine_ ? program.skippedUnderWine : program.skippedOnWindows) {
            bool matched = false;
            for (const std::string& name : cases) {
                if (matchesGlob(skip.cases, name)) {
                    matched = true;
                    left.push_back(name);
                    const std::string::size_type dot = name.find('.');
                    sCase skipped;
                    skipped.suite = name.substr(0, dot);
                    skipped.name = name.substr(dot + 1);
                    skipped.outcome = tOutcome::skipped;
                    skipped.message = std::string("expected to be skipped ") +
                                      (underWine_ ? "under Wine" : "on Windows") + ": " + skip.reason;
                    result.cases.push_back(skipped);
                }
            }
            if (!matched) {
                result.cases.push_back(programFailure("manifest",
                                                      "the manifest expects cases " + skip.cases +
                                                          " to be skipped, and the program has none of that name",
                                                      listing.output()));
            }
        }
        // A filter among the program's arguments keeps its cases; the cases left out are added
        // to it (GoogleTest takes the last filter given).
        std::string command = quoted(executable);
        std::string filter;
        constexpr const char* kFilterFlag = "--gtest_filter=";
        for (const std::string& argument : program.arguments) {
            if (argument.rfind(kFilterFlag, 0) == 0) {
                filter = argument.substr(std::string(kFilterFlag).size());
            } else {
                command += " " + quoted(argument);
            }
        }
        command += " " + quoted("--gtest_output=xml:" + work_ + program.name + ".xml");
        if (!left.empty()) {
            filter = (filter.empty() ? "*" : filter) + (filter.find('-') == std::string::npos ? "-" : ":") +
                     joined(left, ":");
        }
        if (!filter.empty()) {
            command += " " + quoted(kFilterFlag + filter);
        }
        DeleteFileA((work_ + program.name + ".xml").c_str());
        return std::make_unique<tStartedProgram>(command, work_ + program.name + ".out.txt", program.timeoutSeconds);
    }

    // The program's cases from its report, the expected skips, and its own failure when it did
    // not end well.
    void finish(const sProgram& program, tStartedProgram& started, sProgramResult& result)
    {
        result.seconds = started.seconds();
        const std::string output = started.output();
        std::string xml;
        bool reported = false;
        bool failedCase = false;
        if (started.failure().empty() && readFile(work_ + program.name + ".xml", xml)) {
            try {
                for (const sCase& each : casesOfGtestXml(xml)) {
                    result.cases.push_back(each);
                    failedCase = failedCase || each.outcome == tOutcome::failed;
                }
                reported = true;
            } catch (const std::runtime_error& error) {
                result.cases.push_back(
                    programFailure("report", "its report is broken: " + std::string(error.what()), output));
            }
        }
        char code[16];
        static_cast<void>(std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(started.exitCode())));
        if (!started.failure().empty()) {
            result.cases.push_back(programFailure("start", program.name + " " + started.failure(), output));
        } else if (started.timedOut()) {
            result.cases.push_back(programFailure(
                "timeout", "ended after its timeout of " + std::to_string(program.timeoutSeconds) + " s", output));
        } else if (!reported) {
            result.cases.push_back(
                programFailure("exit", std::string("exited with code ") + code + " and no report", output));
        } else if (started.exitCode() != 0 && !failedCase) {
            result.cases.push_back(
                programFailure("exit", std::string("exited with code ") + code + " though no case failed", output));
        }
    }

private:
    std::string kit_;
    std::string work_;
    bool underWine_;
};

struct sCounts {
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
};

sCounts countsOf(const sProgramResult& result)
{
    sCounts counts;
    for (const sCase& each : result.cases) {
        (each.outcome == tOutcome::passed   ? counts.passed
         : each.outcome == tOutcome::failed ? counts.failed
                                            : counts.skipped) += 1;
    }
    return counts;
}

void printLine(const sProgramResult& result)
{
    const sCounts counts = countsOf(result);
    static_cast<void>(std::printf("%-4s %-26s %4zu passed, %zu failed, %zu skipped (%.1f s)\n",
                                  counts.failed > 0 ? "FAIL" : "ok", result.program.c_str(), counts.passed,
                                  counts.failed, counts.skipped, result.seconds));
    for (const sCase& each : result.cases) {
        if (each.outcome == tOutcome::failed) {
            // The first line of the message; the report holds it all.
            const std::string firstLine = each.message.substr(0, each.message.find('\n'));
            static_cast<void>(
                std::printf("     failed: %s.%s: %s\n", each.suite.c_str(), each.name.c_str(), firstLine.c_str()));
        }
    }
    static_cast<void>(std::fflush(stdout));
}

}  // namespace

int runKit(const std::vector<std::string>& arguments)
{
    sOptions options;
    if (!parseOptions(arguments, options)) {
        static_cast<void>(std::fputs(kUsage, stderr));
        return kExitUsage;
    }
    const std::string kit = kitFolder();
    std::string manifestText;
    std::vector<sProgram> manifest;
    if (!readFile(kit + "manifest.json", manifestText)) {
        static_cast<void>(std::fprintf(stderr, "vopxi-kit: cannot read %smanifest.json\n", kit.c_str()));
        return kExitUsage;
    }
    try {
        manifest = parseManifest(manifestText);
    } catch (const std::runtime_error& error) {
        static_cast<void>(std::fprintf(stderr, "vopxi-kit: %smanifest.json: %s\n", kit.c_str(), error.what()));
        return kExitUsage;
    }
    std::vector<sProgram> selected;
    std::copy_if(manifest.begin(), manifest.end(), std::back_inserter(selected),
                 [&](const sProgram& program) { return matchesGlob(options.filter, program.name); });
    if (selected.empty()) {
        static_cast<void>(
            std::fprintf(stderr, "vopxi-kit: no program of the manifest matches %s\n", options.filter.c_str()));
        return kExitUsage;
    }
    const std::string module = fullPath(options.module.empty() ? kit + "vopxilur.dll" : options.module);
    if (!isFile(module)) {
        static_cast<void>(std::fprintf(stderr, "vopxi-kit: no module at %s\n", module.c_str()));
        return kExitUsage;
    }
    std::string work = options.work;
    if (work.empty()) {
        char temporary[MAX_PATH + 1] = {};
        GetTempPathA(sizeof temporary, temporary);
        work = std::string(temporary) + "vopxi-kit-" + std::to_string(GetCurrentProcessId());
    }
    work = fullPath(work);
    CreateDirectoryA(work.c_str(), nullptr);
    if (work.back() != '\\') {
        work += '\\';
    }

    const sSystemFacts facts = systemFacts();
    const std::string sha256 = fileSha256(module);
    const std::string version = fileVersion(module);
    const bool underWine = !facts.wineVersion.empty();
    const tProperties properties = {
        {"windows.version", facts.windowsVersion},
        {"windows.build", facts.windowsBuild},
        {"wine", underWine ? facts.wineVersion : "no"},
        {"elevated", facts.elevated ? "yes" : "no"},
        {"module.path", module},
        {"module.sha256", sha256},
        {"module.fileVersion", version.empty() ? "none" : version},
    };
    static_cast<void>(std::printf("vopxi-kit: module %s\nvopxi-kit: module sha256 %s, file version %s\n",
                                  module.c_str(), sha256.c_str(), version.empty() ? "none" : version.c_str()));
    static_cast<void>(std::printf("vopxi-kit: Windows %s build %s%s%s, %s\n", facts.windowsVersion.c_str(),
                                  facts.windowsBuild.c_str(), underWine ? ", under Wine " : "",
                                  underWine ? facts.wineVersion.c_str() : "",
                                  facts.elevated ? "elevated" : "not elevated"));
    static_cast<void>(std::printf("vopxi-kit: each program's output and report in %s\n", work.c_str()));
    static_cast<void>(std::fflush(stdout));

    // What every program finds at run time (toolkit/host/hostPath.h); crashing programs get no
    // error dialog, which would wait for a click.
    SetEnvironmentVariableA("VOPXILUR_MODULE", module.c_str());
    SetEnvironmentVariableA("VOPXILUR_TEST_DATA", (kit + "data").c_str());
    SetEnvironmentVariableA("VOPXILUR_TOOLS", kit.c_str());
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);

    tKitRun run(kit, work, underWine);
    std::vector<sProgramResult> results(selected.size());
    struct sRunning {
        std::size_t index;
        std::unique_ptr<tStartedProgram> started;
    };
    std::vector<sRunning> running;
    std::size_t next = 0;
    const auto finishOne = [&](std::size_t at, bool timedOut) {
        sRunning& done = running[at];
        done.started->finish(timedOut);
        run.finish(selected[done.index], *done.started, results[done.index]);
        printLine(results[done.index]);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(at));
    };
    while (next < selected.size() || !running.empty()) {
        // A program that runs alone starts when nothing runs, and nothing starts beside it.
        while (next < selected.size() && running.size() < options.jobs &&
               (running.empty() || (!selected[next].alone && !selected[running.front().index].alone))) {
            std::unique_ptr<tStartedProgram> started = run.start(selected[next], results[next]);
            if (started == nullptr) {
                printLine(results[next]);
            } else if (!started->failure().empty()) {
                run.finish(selected[next], *started, results[next]);
                printLine(results[next]);
            } else {
                running.push_back({next, std::move(started)});
            }
            ++next;
        }
        if (running.empty()) {
            continue;
        }
        std::vector<HANDLE> processes;
        ULONGLONG deadline = running.front().started->deadline();
        for (const sRunning& each : running) {
            processes.push_back(each.started->process());
            deadline = std::min(deadline, each.started->deadline());
        }
        const ULONGLONG now = GetTickCount64();
        const DWORD wait = deadline > now ? static_cast<DWORD>(deadline - now) : 0;
        const DWORD signalled =
            WaitForMultipleObjects(static_cast<DWORD>(processes.size()), processes.data(), FALSE, wait);
        if (signalled < WAIT_OBJECT_0 + processes.size()) {
            finishOne(signalled - WAIT_OBJECT_0, false);
        } else {
            for (std::size_t at = running.size(); at-- > 0;) {
                if (running[at].started->deadline() <= GetTickCount64()) {
                    finishOne(at, true);
                }
            }
        }
    }

    sCounts total;
    for (const sProgramResult& result : results) {
        const sCounts counts = countsOf(result);
        total.passed += counts.passed;
        total.failed += counts.failed;
        total.skipped += counts.skipped;
    }
    if (!options.junit.empty()) {
        std::ofstream junit(options.junit, std::ios::binary);
        junit << junitReport(results, properties);
        if (!junit.flush()) {
            static_cast<void>(std::fprintf(stderr, "vopxi-kit: cannot write %s\n", options.junit.c_str()));
            return kExitFailed;
        }
    }
    static_cast<void>(std::printf("vopxi-kit: %zu programs, %zu cases: %zu passed, %zu failed, %zu skipped: %s\n",
                                  results.size(), total.passed + total.failed + total.skipped, total.passed,
                                  total.failed, total.skipped, total.failed == 0 ? "PASSED" : "FAILED"));
    return total.failed == 0 ? kExitPassed : kExitFailed;
}

}  // namespace nKit

// Last error, critical sections and the code of the structured exception being handled.
//
// Each critical section keeps its own accounting beside its mutex: the thread that holds it, how
// deep, and how often it was entered and left. The fields are relaxed atomics, and the table of
// sections is written only by InitializeCriticalSection and DeleteCriticalSection, so the
// accounting orders nothing between threads that the sections themselves do not.
//
// All of a section's state lives in the caller's storage, where Windows keeps it too, with a
// check value made from the section's address: a section whose storage was written over since
// it was initialised is misused (Windows would hang or crash on it), and the stand-in reports
// it instead of going on with a mutex it no longer has.
#include <pthread.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <new>
#include <utility>

#include "simulation/winstandin/state.h"

namespace nWinstandin {

namespace {

thread_local DWORD gLastError = 0;
thread_local std::uint32_t gExceptionCode = 0;
thread_local bool gExceptionHandled = false;

std::atomic<std::uint64_t> gThreadsNumbered{0};
thread_local std::uint64_t gThreadNumber = 0;

struct sSection {
    pthread_mutex_t mutex;
    std::atomic<std::uint64_t> owner;  // thread number, 0 while no thread holds it
    std::atomic<std::uint32_t> depth;
    std::atomic<std::uint64_t> entered;
    std::atomic<std::uint64_t> left;
    std::uint64_t initialisingCall;
    std::uint64_t check;  // checkValueOf(the section), while its storage is as initialised
};

static_assert(sizeof(sSection) <= sizeof(CRITICAL_SECTION::winstandinStorage), "a critical section holds its state");
static_assert(alignof(sSection) <= alignof(CRITICAL_SECTION), "a critical section holds its state");

sSection* sectionOf(LPCRITICAL_SECTION criticalSection)
{
    return std::launder(reinterpret_cast<sSection*>(criticalSection->winstandinStorage));
}

std::uint64_t checkValueOf(LPCRITICAL_SECTION criticalSection)
{
    constexpr std::uint64_t kCheckPattern = 0x5EC7'10A5'C4EC'CA1EULL;
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(criticalSection)) ^ kCheckPattern;
}

bool isIntact(LPCRITICAL_SECTION criticalSection)
{
    return sectionOf(criticalSection)->check == checkValueOf(criticalSection);
}

// The sections initialised and not deleted since, by address.
constexpr std::size_t kSectionSlots = 32;
// A null slot is free. Slots are claimed and released by compare-and-exchange, so the table needs
// no lock.
std::array<std::atomic<CRITICAL_SECTION*>, kSectionSlots> gSections{};

// Compares addresses only and never reads the section, so a pointer to storage that was not
// initialised can be asked about.
bool isLive(LPCRITICAL_SECTION criticalSection)
{
    for (const std::atomic<CRITICAL_SECTION*>& slot : gSections) {
        if (slot.load(std::memory_order_acquire) == criticalSection) {
            return true;
        }
    }
    return false;
}

void addLive(LPCRITICAL_SECTION criticalSection)
{
    // Initialising the same address again keeps its one slot, so a single removal is enough to
    // forget it.
    if (isLive(criticalSection)) {
        return;
    }
    for (std::atomic<CRITICAL_SECTION*>& slot : gSections) {
        // A failed exchange writes the slot's content into `none`, so it has to start as null
        // again for each slot.
        CRITICAL_SECTION* none = nullptr;
        if (slot.compare_exchange_strong(none, criticalSection, std::memory_order_acq_rel)) {
            return;
        }
    }
    // A section left out of the table would count as never initialised, and EnterCriticalSection
    // would return without locking. Stopping at the 33rd live section keeps that from happening
    // unnoticed.
    static_cast<void>(std::fputs("winstandin: more critical sections than the stand-in keeps\n", stderr));
    std::abort();
}

void removeLive(LPCRITICAL_SECTION criticalSection)
{
    for (std::atomic<CRITICAL_SECTION*>& slot : gSections) {
        CRITICAL_SECTION* expected = criticalSection;
        slot.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
    }
}

// The caller's faults in using critical sections, as Windows would let them corrupt the
// section or hang: each kind counted, with the thread that made the last one.
enum class tSectionFault : std::size_t {
    enterUnmade,
    leaveUnmade,
    leaveNotHeld,
    deleteUnmade,
    deleteHeld,
    enterChanged,
    leaveChanged,
    deleteChanged,
};
constexpr std::size_t kSectionFaultKinds = static_cast<std::size_t>(tSectionFault::deleteChanged) + 1;
constexpr std::array<const char*, kSectionFaultKinds> kSectionFaultNames = {{
    "EnterCriticalSection on a section not initialised (or deleted)",
    "LeaveCriticalSection on a section not initialised (or deleted)",
    "LeaveCriticalSection by a thread that does not hold the section",
    "DeleteCriticalSection of a section not initialised (or deleted already)",
    "DeleteCriticalSection of a section that a thread holds",
    "EnterCriticalSection on a section whose storage changed since it was initialised",
    "LeaveCriticalSection on a section whose storage changed since it was initialised",
    "DeleteCriticalSection of a section whose storage changed since it was initialised",
}};
struct sSectionFaultCount {
    std::atomic<std::uint64_t> count{0};
    std::atomic<std::uint64_t> lastThread{0};
};
std::array<sSectionFaultCount, kSectionFaultKinds> gSectionFaults{};

// The one-shot action at a release (runAtNextRelease): the section it waits for, null while
// none is armed. The action is written only while nothing is armed, and taken by the one thread
// whose release of that section disarms it.
std::atomic<CRITICAL_SECTION*> gReleaseActionSection{nullptr};
std::function<void()> gReleaseAction;

void runReleaseActionOf(LPCRITICAL_SECTION criticalSection)
{
    CRITICAL_SECTION* armed = criticalSection;
    if (gReleaseActionSection.compare_exchange_strong(armed, nullptr, std::memory_order_acq_rel)) {
        std::exchange(gReleaseAction, nullptr)();
    }
}

void recordSectionFault(tSectionFault kind)
{
    sSectionFaultCount& fault = gSectionFaults[static_cast<std::size_t>(kind)];
    fault.count.fetch_add(1, std::memory_order_relaxed);
    fault.lastThread.store(currentThreadNumber(), std::memory_order_relaxed);
}

}  // namespace

std::uint64_t currentThreadNumber() noexcept
{
    if (gThreadNumber == 0) {
        gThreadNumber = gThreadsNumbered.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    return gThreadNumber;
}

void clearCriticalSectionFaults() noexcept
{
    gReleaseActionSection.store(nullptr, std::memory_order_release);
    gReleaseAction = nullptr;
    for (sSectionFaultCount& fault : gSectionFaults) {
        fault.count.store(0, std::memory_order_relaxed);
        fault.lastThread.store(0, std::memory_order_relaxed);
    }
}

std::string describeCriticalSections()
{
    std::string report;
    char line[256];
    for (const std::atomic<CRITICAL_SECTION*>& slot : gSections) {
        CRITICAL_SECTION* criticalSection = slot.load(std::memory_order_acquire);
        if (criticalSection == nullptr) {
            continue;
        }
        if (!isIntact(criticalSection)) {
            static_cast<void>(std::snprintf(line, sizeof line,
                                            "critical section %p: its storage changed since it was initialised\n",
                                            static_cast<void*>(criticalSection)));
            report += line;
            continue;
        }
        const sSection& section = *sectionOf(criticalSection);
        const std::uint64_t owner = section.owner.load(std::memory_order_relaxed);
        const std::uint64_t entered = section.entered.load(std::memory_order_relaxed);
        const std::uint64_t left = section.left.load(std::memory_order_relaxed);
        if (owner == 0 && entered == left) {
            continue;
        }
        static_cast<void>(std::snprintf(
            line, sizeof line,
            "critical section %p from call %llu of InitializeCriticalSection: held by thread %llu%s, depth %u "
            "(entered %llu times, left %llu times)\n",
            static_cast<void*>(criticalSection), static_cast<unsigned long long>(section.initialisingCall),
            static_cast<unsigned long long>(owner), owner == currentThreadNumber() ? " (the calling thread)" : "",
            section.depth.load(std::memory_order_relaxed), static_cast<unsigned long long>(entered),
            static_cast<unsigned long long>(left)));
        report += line;
    }
    for (std::size_t kind = 0; kind < kSectionFaultKinds; ++kind) {
        const sSectionFaultCount& fault = gSectionFaults[kind];
        const std::uint64_t count = fault.count.load(std::memory_order_relaxed);
        if (count == 0) {
            continue;
        }
        static_cast<void>(
            std::snprintf(line, sizeof line, "%s: %llu times, last by thread %llu\n", kSectionFaultNames[kind],
                          static_cast<unsigned long long>(count),
                          static_cast<unsigned long long>(fault.lastThread.load(std::memory_order_relaxed))));
        report += line;
    }
    return report;
}

void setLastErrorValue(DWORD error) noexcept
{
    gLastError = error;
}

DWORD lastErrorValue() noexcept
{
    return gLastError;
}

// Out of line, so that the type's identity lives in the stand-in library.
tStructuredException::~tStructuredException() = default;

void setCurrentExceptionCode(const tStructuredException& exception) noexcept
{
    gExceptionCode = exception.code;
}

std::uint32_t currentExceptionCode() noexcept
{
    return gExceptionCode;
}

void markExceptionHandled() noexcept
{
    gExceptionHandled = true;
}

bool takeExceptionHandled() noexcept
{
    const bool handled = gExceptionHandled;
    gExceptionHandled = false;
    return handled;
}

}  // namespace nWinstandin

namespace nWinstandin {

std::uint64_t threadNumber()
{
    return currentThreadNumber();
}

std::string criticalSectionsReport()
{
    return describeCriticalSections();
}

void runAtNextRelease(LPCRITICAL_SECTION criticalSection, std::function<void()> action)
{
    gReleaseActionSection.store(nullptr, std::memory_order_release);
    gReleaseAction = std::move(action);
    if (gReleaseAction) {
        gReleaseActionSection.store(criticalSection, std::memory_order_release);
    }
}

}  // namespace nWinstandin

using nWinstandin::countCall;
using nWinstandin::tCall;

extern "C" {

DWORD WINAPI GetLastError()
{
    countCall(tCall::getLastError);
    return nWinstandin::gLastError;
}

void WINAPI SetLastError(DWORD errorCode)
{
    countCall(tCall::setLastError);
    nWinstandin::gLastError = errorCode;
}

// Windows raises STATUS_NO_MEMORY when it cannot set up the section; so does the stand-in, and
// an injected fault raises its chosen code. Either way the section is left unmade.
void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION criticalSection)
{
    const auto ticket = countCall(tCall::initializeCriticalSection);
    if (ticket.injectedError != 0) {
        throw nWinstandin::tStructuredException(ticket.injectedError);
    }
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) {
        throw nWinstandin::tStructuredException(STATUS_NO_MEMORY);
    }
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    using tSectionState = nWinstandin::sSection;
    // pthread_mutex_init gives the placed mutex its value; the constructor the accounting's.
    // cppcheck-suppress legacyUninitvar
    auto* section = ::new (static_cast<void*>(criticalSection->winstandinStorage)) tSectionState();
    section->initialisingCall = ticket.number;
    section->check = nWinstandin::checkValueOf(criticalSection);
    const int made = pthread_mutex_init(&section->mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
    if (made != 0) {
        throw nWinstandin::tStructuredException(STATUS_NO_MEMORY);
    }
    nWinstandin::addLive(criticalSection);
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION criticalSection)
{
    using nWinstandin::tSectionFault;
    countCall(tCall::enterCriticalSection);
    if (!nWinstandin::isLive(criticalSection)) {
        nWinstandin::recordSectionFault(tSectionFault::enterUnmade);
        return;
    }
    if (!nWinstandin::isIntact(criticalSection)) {
        nWinstandin::recordSectionFault(tSectionFault::enterChanged);
        return;
    }
    nWinstandin::sSection& section = *nWinstandin::sectionOf(criticalSection);
    pthread_mutex_lock(&section.mutex);
    section.owner.store(nWinstandin::currentThreadNumber(), std::memory_order_relaxed);
    section.depth.fetch_add(1, std::memory_order_relaxed);
    section.entered.fetch_add(1, std::memory_order_relaxed);
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION criticalSection)
{
    using nWinstandin::tSectionFault;
    countCall(tCall::leaveCriticalSection);
    if (!nWinstandin::isLive(criticalSection)) {
        nWinstandin::recordSectionFault(tSectionFault::leaveUnmade);
        return;
    }
    if (!nWinstandin::isIntact(criticalSection)) {
        nWinstandin::recordSectionFault(tSectionFault::leaveChanged);
        return;
    }
    nWinstandin::sSection& section = *nWinstandin::sectionOf(criticalSection);
    if (section.owner.load(std::memory_order_relaxed) != nWinstandin::currentThreadNumber()) {
        nWinstandin::recordSectionFault(tSectionFault::leaveNotHeld);
        return;
    }
    section.left.fetch_add(1, std::memory_order_relaxed);
    const bool released = section.depth.fetch_sub(1, std::memory_order_relaxed) == 1;
    if (released) {
        section.owner.store(0, std::memory_order_relaxed);
    }
    pthread_mutex_unlock(&section.mutex);
    if (released) {
        nWinstandin::runReleaseActionOf(criticalSection);
    }
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION criticalSection)
{
    using nWinstandin::tSectionFault;
    countCall(tCall::deleteCriticalSection);
    if (!nWinstandin::isLive(criticalSection)) {
        nWinstandin::recordSectionFault(tSectionFault::deleteUnmade);
        return;
    }
    nWinstandin::removeLive(criticalSection);
    if (!nWinstandin::isIntact(criticalSection)) {
        // What the storage holds is no mutex of the stand-in's any more: nothing to destroy.
        nWinstandin::recordSectionFault(tSectionFault::deleteChanged);
        return;
    }
    nWinstandin::sSection& section = *nWinstandin::sectionOf(criticalSection);
    const std::uint64_t owner = section.owner.load(std::memory_order_relaxed);
    if (owner != 0) {
        nWinstandin::recordSectionFault(tSectionFault::deleteHeld);
        if (owner != nWinstandin::currentThreadNumber()) {
            return;  // another thread's mutex cannot be given back: it stays, unreachable
        }
        // The caller's own holds are given back first: a held mutex is not to be destroyed.
        for (std::uint32_t depth = section.depth.load(std::memory_order_relaxed); depth > 0; --depth) {
            pthread_mutex_unlock(&section.mutex);
        }
    }
    pthread_mutex_destroy(&section.mutex);
    section.~sSection();
}
}

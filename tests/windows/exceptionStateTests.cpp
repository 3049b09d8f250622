// Each thread's exception state in a DLL started the module's way lives in the image's own
// thread-local storage: a thread that existed before the DLL was loaded throws and catches in
// it as well as the loading thread and a thread started afterwards, each with a state of its
// own, and the earlier thread outlives the DLL's unload.
#include <gtest/gtest.h>

#include <windows.h>

#include <set>

#include "toolkit/host/hostPath.h"

namespace {

using tThrowAndCatch = int (*)();
using tStateOfThisThread = void* (*)();

constexpr int kAllSeen = 1 | 2 | 4 | 8;

// A thread that runs the probe's two functions each time it is told to, and reports.
class tProbeThread {
public:
    tProbeThread()
        : go_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          done_(CreateEventA(nullptr, FALSE, FALSE, nullptr)),
          thread_(CreateThread(nullptr, 0, &tProbeThread::run, this, 0, nullptr))
    {
    }
    ~tProbeThread()
    {
        stop_ = true;
        SetEvent(go_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(done_);
        CloseHandle(go_);
    }
    tProbeThread(const tProbeThread&) = delete;
    tProbeThread& operator=(const tProbeThread&) = delete;

    bool started() const { return go_ != nullptr && done_ != nullptr && thread_ != nullptr; }
    // Runs the two functions in this thread; false if it did not finish within 10 s.
    bool call(tThrowAndCatch throwAndCatch, tStateOfThisThread stateOfThisThread)
    {
        throwAndCatch_ = throwAndCatch;
        stateOfThisThread_ = stateOfThisThread;
        SetEvent(go_);
        return WaitForSingleObject(done_, 10000) == WAIT_OBJECT_0;
    }
    int seen = 0;
    void* state = nullptr;

private:
    static DWORD WINAPI run(void* self)
    {
        auto* probe = static_cast<tProbeThread*>(self);
        while (WaitForSingleObject(probe->go_, INFINITE) == WAIT_OBJECT_0 && !probe->stop_) {
            probe->seen = probe->throwAndCatch_();
            probe->state = probe->stateOfThisThread_();
            SetEvent(probe->done_);
        }
        return 0;
    }
    HANDLE go_;
    HANDLE done_;
    HANDLE thread_;
    volatile bool stop_ = false;
    tThrowAndCatch throwAndCatch_ = nullptr;
    tStateOfThisThread stateOfThisThread_ = nullptr;
};

TEST(ExceptionState, IsEachThreadsOwnAlsoForThreadsOlderThanTheLoad)
{
    tProbeThread before;
    ASSERT_TRUE(before.started());
    const HMODULE probe = LoadLibraryA(nHost::libraryBesideProgram("exceptionStateProbe").c_str());
    ASSERT_NE(probe, nullptr) << GetLastError();
    const auto throwAndCatch =
        reinterpret_cast<tThrowAndCatch>(reinterpret_cast<void*>(GetProcAddress(probe, "throwAndCatch")));
    const auto stateOfThisThread = reinterpret_cast<tStateOfThisThread>(
        reinterpret_cast<void*>(GetProcAddress(probe, "exceptionStateOfThisThread")));
    ASSERT_NE(throwAndCatch, nullptr);
    ASSERT_NE(stateOfThisThread, nullptr);

    std::set<void*> states;
    // Twice in each thread: the state a throw leaves is the one the next throw starts from.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(before.call(throwAndCatch, stateOfThisThread));
        EXPECT_EQ(before.seen, kAllSeen) << "in the thread started before the load";
        EXPECT_EQ(throwAndCatch(), kAllSeen) << "in the loading thread";
        states.insert(before.state);
        states.insert(stateOfThisThread());
    }
    {
        tProbeThread after;
        ASSERT_TRUE(after.started());
        ASSERT_TRUE(after.call(throwAndCatch, stateOfThisThread));
        EXPECT_EQ(after.seen, kAllSeen) << "in a thread started after the load";
        states.insert(after.state);
    }
    EXPECT_EQ(states.size(), 3u) << "the threads do not each have a state of their own";
    EXPECT_EQ(states.count(nullptr), 0u);
    EXPECT_NE(FreeLibrary(probe), FALSE);
    EXPECT_EQ(GetModuleHandleA(nHost::libraryBesideProgram("exceptionStateProbe").c_str()), nullptr);
}

}  // namespace

// Many threads at once: opens, closes, item and attribute reads with valid, stale and foreign
// handles. Every call answers 0 or kStatusInvalidParameter, what a thread reads of its own
// lists is right, and afterwards every handle seen is refused (all lists are closed) and the
// count and the manager agree with the lists. Run both ways (moduleWays.h): with the module
// linked in, and with the built module loaded as a host loads it (under Wine the DLL as it
// ships); under ThreadSanitizer too by the native-tsan preset.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/moduleWays.h"

namespace {

// Runs the same random mix of library calls on sixteen threads against one machine of four
// devices. Each thread keeps a private vector of the lists it has open, whose answers it can
// predict, while two shared pools pass list and item handles between threads, so a handle may be
// used while or after its owner closes it. Wrong answers raise an atomic counter, compared with
// zero once the threads are joined. Each thread closes what it still holds before it ends, which
// the final checks on open lists and manager depend on.
constexpr int kThreads = 16;
constexpr int kOperationsPerThread = 250;
constexpr std::uint32_t kDevices = 4;

// Handles any thread has seen, including closed ones: the other threads' stale handles.
class tHandlePool {
public:
    void add(void* handle)
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        if (handles_.size() < 512) {
            handles_.push_back(handle);
        }
    }
    std::vector<void*> all()
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        return handles_;
    }
    void* pick(std::mt19937& random)
    {
        const std::lock_guard<std::mutex> guard(mutex_);
        if (handles_.empty()) {
            return nullptr;
        }
        return handles_[std::uniform_int_distribution<std::size_t>(0, handles_.size() - 1)(random)];
    }

private:
    std::mutex mutex_;
    std::vector<void*> handles_;
};

class ThreadStorm : public nSupport::tBothWaysFixture {};

TEST_P(ThreadStorm, ConcurrentHostsSeeConsistentAnswers)
{
    makeMachine(static_cast<int>(kDevices));
    const nHost::sEntryPoints& entry = this->entry();
    const std::set<std::string> serials = {"S0", "S1", "S2", "S3"};
    tHandlePool lists;
    tHandlePool items;
    std::atomic<int> unexpected{0};
    int foreign = 0;

    auto host = [&](unsigned seed) {
        std::mt19937 random(seed);
        std::vector<nVOPXIFINDER100_tListHandle> own;
        auto check = [&](bool ok) {
            if (!ok) {
                ++unexpected;
            }
        };
        for (int operation = 0; operation < kOperationsPerThread; ++operation) {
            const int choice = std::uniform_int_distribution<int>(0, 9)(random);
            if (choice == 0 || own.empty()) {
                std::uint32_t count = 0;
                nVOPXIFINDER100_tListHandle list = nullptr;
                check(entry.openList(&count, &list) == 0 && count == kDevices && list != nullptr);
                own.push_back(list);
                lists.add(list);
            } else if (choice == 1) {
                entry.closeList(own.back());
                own.pop_back();
            } else if (choice <= 5) {
                // Read an own list: every answer is known.
                const nVOPXIFINDER100_tListHandle list = own[random() % own.size()];
                nVOPXIFINDER100_tItemHandle item = nullptr;
                const std::uint32_t index = random() % (kDevices + 1);
                const std::int32_t status = entry.getNthItem(list, index, &item);
                if (index == kDevices) {
                    check(status == kStatusInvalidParameter);
                    continue;
                }
                check(status == 0);
                items.add(item);
                const char* serial = nullptr;
                std::uint32_t fixed = 0;
                check(entry.getStringAttribute(item, kAttrSerialNumber, &serial) == 0 && serials.count(serial) == 1);
                check(entry.getU32Attribute(item, kAttrFixedValue, &fixed) == 0 && fixed == 0xF000);
            } else {
                // Someone else's handle, perhaps closed, perhaps reused, or no handle at all.
                void* pickedItem = choice == 9 ? static_cast<void*>(&foreign) : items.pick(random);
                void* pickedList = choice == 9 ? static_cast<void*>(&foreign) : lists.pick(random);
                const char* part = nullptr;
                const std::int32_t read = entry.getStringAttribute(static_cast<nVOPXIFINDER100_tItemHandle>(pickedItem),
                                                                   kAttrPartNumber, &part);
                check(read == kStatusInvalidParameter ||
                      (read == 0 && (std::string(part) == "350412-01" || std::string(part) == "350413-01")));
                nVOPXIFINDER100_tItemHandle item = nullptr;
                const std::int32_t lookup =
                    entry.getNthItem(static_cast<nVOPXIFINDER100_tListHandle>(pickedList), 0, &item);
                check(lookup == 0 || lookup == kStatusInvalidParameter);
                if (choice == 9) {
                    check(read == kStatusInvalidParameter && lookup == kStatusInvalidParameter);
                }
            }
        }
        for (const nVOPXIFINDER100_tListHandle list : own) {
            entry.closeList(list);
        }
    };

    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back(host, 1000u + static_cast<unsigned>(t));
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(unexpected.load(), 0);
    // Every list is closed: no handle any thread saw is taken any more.
    for (void* list : lists.all()) {
        nVOPXIFINDER100_tItemHandle item = nullptr;
        EXPECT_EQ(entry.getNthItem(static_cast<nVOPXIFINDER100_tListHandle>(list), 0, &item), kStatusInvalidParameter);
    }
    for (void* item : items.all()) {
        const char* serial = nullptr;
        EXPECT_EQ(entry.getStringAttribute(static_cast<nVOPXIFINDER100_tItemHandle>(item), kAttrSerialNumber, &serial),
                  kStatusInvalidParameter);
    }
    if (linked()) {
        EXPECT_EQ(nSupport::openListCount(), 0u);
        EXPECT_EQ(nVOPXILUR_16_0::gSessionManager, nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P(BothWays, ThreadStorm, nSupport::bothWays(), nSupport::wayName);

}  // namespace

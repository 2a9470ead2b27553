// The engines compute with as many threads as the cores they may run on, at
// most eight: on two cores of a CPU set (taskset, a container) eight threads
// that spin while they wait for each other mostly wait for their turn.

#include "ondevice/EngineThreads.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace quorva {
namespace {

// The CPUs this process may run on.
std::vector<int> allowedCpus()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    std::vector<int> cpus;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &set))
                cpus.push_back(cpu);
    return cpus;
}

struct CpuSetCase {
    const char* name;
    int cpus; // the first this many of the allowed ones; 0: all of them
};

void PrintTo(const CpuSetCase& value, std::ostream* out) { *out << value.name; }

class EngineThreads : public ::testing::TestWithParam<CpuSetCase> {};

TEST_P(EngineThreads, AreTheCoresOfTheCpuSetAtMostEight)
{
    const std::vector<int> allowed = allowedCpus();
    ASSERT_FALSE(allowed.empty());
    const int count = GetParam().cpus == 0 ? int(allowed.size()) : GetParam().cpus;
    if (count > int(allowed.size()))
        GTEST_SKIP() << "this process may run on " << allowed.size() << " CPU(s)";
    // On a thread of its own, so that the test's own thread keeps its CPUs.
    int threads = -1;
    bool pinned = false;
    std::thread([&] {
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int i = 0; i < count; ++i)
            CPU_SET(allowed[std::size_t(i)], &set);
        pinned = sched_setaffinity(0, sizeof set, &set) == 0;
        threads = engineThreadCount();
    }).join();
    ASSERT_TRUE(pinned);
    EXPECT_EQ(threads, std::min(count, 8));
}

INSTANTIATE_TEST_SUITE_P(CpuSets, EngineThreads,
                         ::testing::Values(CpuSetCase{"OneCore", 1}, CpuSetCase{"TwoCores", 2},
                                           CpuSetCase{"NineCores", 9}, CpuSetCase{"AllAllowed", 0}),
                         [](const ::testing::TestParamInfo<CpuSetCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva

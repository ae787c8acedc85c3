#include "app/Settings.h"
#include "gpu/DeviceCache.h"
#include "session/DeviceManager.h"
#include "session/DeviceScore.h"

#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

using namespace lumivant;

TEST(DeviceScore, LabelsRankByFamilyAndModel) {
    const std::pair<const char*, int> cases[] = {
        {"NVIDIA Corporation: NVIDIA GeForce RTX 4090", 10090},
        {"NVIDIA Corporation: NVIDIA RTX A6000", 13000},
        {"NVIDIA Corporation: Quadro P4000", 11000},
        {"Advanced Micro Devices, Inc.: AMD Radeon RX 6800 XT", 12800},
        {"Intel(R) Corporation: Intel(R) UHD Graphics 630", 730},
        {"Intel(R) Corporation: Intel(R) Iris(R) Xe Graphics", 100},
        {"Intel(R) Corporation: Intel(R) Iris(R) Xe MAX Graphics", 100},
        {"Apple: Apple M2 Max", 10230},
        {"Apple: Apple M4", 10400},
        {"NVIDIA Corporation: NVIDIA GeForce GTX 1080", 6080},
        {"NVIDIA Corporation: NVIDIA TITAN V", 1},
        {"NVIDIA Corporation: NVIDIA Titan X", 9000},
        {"AMD: Radeon Pro W6800", 11800},
        {"AMD: AMD Radeon Graphics", 3000},
        {"The pocl project: cpu-haswell-AMD EPYC 7B13 64-Core Processor", 1},
    };
    for (const auto& [label, score] : cases) {
        EXPECT_EQ(gpuDeviceScore(label), score) << label;
    }
    EXPECT_EQ(numberAfterKeyword("GTX", "GTX"), 0);
    EXPECT_EQ(numberAfterKeyword("RTX A6000 12", "RTX"), 6000);
    EXPECT_EQ(numberAfterKeyword("x 99999999999999999999", "x"), numberAfterKeyword("x 99999999999", "x"))
        << "absurd digit runs saturate";
}

TEST(DeviceManager, KeepsTheStoredDeviceAndReplacesAnUnknownOne) {
    ::setenv("XDG_DATA_HOME", test::makeTempDir("device-manager").c_str(), 1);
    auto cache = std::make_shared<gpu_device_cache>();
    ASSERT_FALSE(cache->get_device_list().empty()) << "an OpenCL device is needed";
    Settings& settings = Settings::instance();

    settings.system.deviceId = std::string("Gone: old card");
    GpuDeviceManager manager(cache);
    ASSERT_FALSE(manager.devices().empty());
    EXPECT_TRUE(manager.hasSavedDevice()) << "construction chose a listed device";
    const std::string chosen = settings.system.deviceId;
    EXPECT_EQ(chosen, manager.selectBestDevice());

    GpuDeviceManager again(cache);
    EXPECT_EQ(static_cast<std::string>(settings.system.deviceId), chosen) << "a listed device is kept";

    settings.system.deviceId = std::string("Gone: old card");
    EXPECT_FALSE(again.hasSavedDevice());
    EXPECT_EQ(again.savedDeviceIndex(), -1);
    EXPECT_EQ(again.commandQueue(), nullptr);
    EXPECT_TRUE(again.ensureDevice());
    EXPECT_TRUE(again.hasSavedDevice());

    const void* queue = again.commandQueue();
    ASSERT_NE(queue, nullptr);
    again.releaseCommandQueue(queue);
}

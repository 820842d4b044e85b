#include "tools/korva-host/simulator/simulated_device.h"

namespace simulated {

namespace {

constexpr int kSteps = 20;
constexpr std::int16_t kTemperatures[kSteps] = {240, 250, 260, 270, 280, 290, 302, 312, 318, 310,
                                                298, 286, 276, 266, 256, 250, 246, 242, 240, 240};
constexpr std::uint16_t kHumidities[kSteps] = {450, 455, 461, 468, 472, 470, 463, 455, 448, 441,
                                               436, 434, 437, 443, 450, 452, 449, 446, 448, 450};
constexpr float kVoltages[4] = {229.5f, 230.25f, 230.5f, 229.75f};

// In the order of the Fault enum, whose value faultName uses as an index without a check.
const char* const kFaultNames[kFaultCount] = {
    "none", "silent", "exception", "wrong-echo", "late-reply", "reply-twice", "no-echo"};

}  // namespace

const char* faultName(Fault fault)
{
    return kFaultNames[static_cast<int>(fault)];
}

std::optional<Fault> faultNamed(const std::string& name)
{
    for (int i = 0; i < kFaultCount; ++i) {
        if (name == kFaultNames[i]) {
            return static_cast<Fault>(i);
        }
    }
    return std::nullopt;
}

std::string faultNames()
{
    std::string text;
    for (int i = 0; i < kFaultCount; ++i) {
        text += std::string(i == 0 ? "" : i + 1 == kFaultCount ? " or " : ", ") + kFaultNames[i];
    }
    return text;
}

Readings scenarioStep(int n)
{
    const int step = n % kSteps;
    return Readings{kTemperatures[step],       kHumidities[step],
                    kVoltages[n % 4],          static_cast<std::uint32_t>(70000 + n),
                    kTemperatures[step] > 280, step >= 8 && step <= 11};
}

}  // namespace simulated

// Writes the fuzz targets' seed corpora from real traffic and real files: the
// simulated units' answers to every request (variants 1 to 4, both line kinds),
// the requests the program sends, a settings file and criteria files as the
// program writes them, and firmware files as the programming reads them.
//   make_fuzz_seeds DIR  writes DIR/<target>/seed-N for each target
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/codes.h"
#include "fuzz/dispatch_codes.h"
#include "registers/criteria_file_format.h"
#include "registers/criteria_register.h"
#include "settings/settings_file.h"
#include "sim/frame.h"
#include "sim/line.h"
#include "tests/support/intel_hex.h"

using namespace wirak;
namespace fs = std::filesystem;

namespace {

struct RequestSeed {
    uint8_t code;
    sim::Bytes payload;
};

// One request of each kind the program sends, with a payload as it sends it.
const std::vector<RequestSeed> kRequests = {
    {kCmdReadSettings, {1}},
    {kCmdReadSettings, {2}},
    {kCmdSetClock, {0x18, 0x12, 0x26, 0x14, 0x30, 0x00}},
    {kCmdReadEvent, {0}},
    {kCmdReadEvent, {7}},
    {kCmdReadCriteria, {0}},
    {kCmdReadCriteria, {3}},
    {kCmdWriteName, {'S', 'l', 'u', 'p', ' ', '1', '2', ' ', ' ', ' '}},
    {kCmdReadMeasurements, {0}},
    {kCmdReadMeasurements, {1}},
    {kCmdReadService, {}},
    {kCmdReadRecordSamples, {1, 0}},
    {kCmdReadRecordSamples, {1, 10}},
    {kCmdReadOscillograph, {}},
    {kCmdStatus, {}},
    {kCmdLinkStatistics, {}},
    {kCmdSearch, {}},
    {kCmdSupplyVoltages, {}},
    {kCmdSetActiveBank, {1}},
    {kCmdSwitchOrder, {1, 0}},
    {kCmdRs485Test, {0x21}},
    {kCmdTestWord, {0, 0, 0, 0}},
    {kCmdReadDnp3, {}},
    {kCmdFirmwareCheck, {}},
    {kCmdFirmwareRestart, {}},
};

void write(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    std::ofstream(dir / name, std::ios::binary) << bytes;
}

std::string str(const sim::Bytes& b) {
    return std::string(b.begin(), b.end());
}

// The units' answers: raw for the synchroniser, as [selector][length][payload]
// for the dispatch target (its selector is the code's place in the target's
// table, fuzz/dispatch_codes.h).
void trafficSeeds(const fs::path& out) {
    int n = 0;
    std::string allAnswers;
    for (int variant = 1; variant <= 4; ++variant) {
        for (bool radio : {false, true}) {
            sim::LineConfig config;
            config.kind = radio ? sim::LineKind::radio : sim::LineKind::rs485;
            auto now = sim::SteadyClock::now();
            sim::Line line(config, {{5, variant, "Seed"}}, now);
            for (const RequestSeed& r : kRequests) {
                const sim::Bytes request = sim::encodeRequest(5, r.code, r.payload);
                write(out / "fuzz_sim_parser", "req-" + std::to_string(n), "\x41" + str(request));
                line.receive(request, now);
                now += std::chrono::seconds(1);
                std::string heard;
                for (const sim::Output& o : line.takeDue(now)) heard += str(o.bytes);
                if (heard.empty()) continue;
                write(out / "fuzz_synchroniser", "ans-" + std::to_string(n),
                      std::string("\x05\x10") + heard);
                // The answer's code and payload, found after its sync.
                const size_t at = heard.find("\xAA\x55\xAA\x55\x03");
                if (at == std::string::npos || at + 7 > heard.size()) continue;
                const auto length = static_cast<uint8_t>(heard[at + 5]);
                const auto code = static_cast<uint8_t>(heard[at + 7]);
                if (at + 7 + length > heard.size() || length == 0) continue;
                const std::string payload = heard.substr(at + 8, length - 1u);
                const int selector = fuzz::dispatchSelector(code);
                if (selector < 0) {
                    std::fprintf(stderr,
                                 "make_fuzz_seeds: answer code 0x%02x is not in the "
                                 "dispatch target's table\n",
                                 code);
                    std::exit(1);
                }
                std::string entry;
                entry += static_cast<char>(selector);
                entry += static_cast<char>(payload.size());
                entry += payload;
                write(out / "fuzz_dispatch", "ans-" + std::to_string(n),
                      std::string(1, '\0') + entry);
                allAnswers += entry;
                ++n;
            }
        }
    }
    write(out / "fuzz_dispatch", "all", std::string(1, '\0') + allAnswers);
}

void fileSeeds(const fs::path& out) {
    fillSettingsImage();
    float slots[kSettingsSlots] = {};
    for (int i = 0; i < kSettingsSlots - 1; ++i) slots[i] = static_cast<float>(i % 7) * 1.5f;
    slots[kChecksumSlot] = settingsChecksum(slots);
    write(out / "fuzz_settings_file", "plain.nst", settingsFileBytes(slots));

    // A record that develops a fault: currents rising past their levels.
    CriteriaRecord record;
    record.LevelA = 400;
    record.LevelB = 1200;
    record.LevelIo = 20;
    for (int variant : {2, 3, 4}) {
        for (int i = 0; i < 100; ++i) {
            const auto rise = static_cast<uint16_t>(i * 40);
            const uint16_t w[8] = {rise,
                                   static_cast<uint16_t>(rise / 2),
                                   rise,
                                   static_cast<uint16_t>(i),
                                   static_cast<uint16_t>(i > 50 ? 0x0041 : 0x0001),
                                   static_cast<uint16_t>(rise / 3),
                                   static_cast<uint16_t>(i * 3),
                                   static_cast<uint16_t>(100 - i)};
            storeRecordSample(record, i, w, variant, 40.0f);
        }
        const std::string text =
            formatCriteriaFile(fillCriteriaFileImage(record, "Slup 12 zapis", variant));
        write(out / "fuzz_criteria_file", "v" + std::to_string(variant) + ".rkt",
              std::string(1, '\0') + text);
    }

    std::vector<uint8_t> image(1024);
    for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>(i * 7);
    write(out / "fuzz_hex_reader", "c0-1k.hex", test::hexFileOf(0xC00000, image));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fuzz_seeds DIR\n");
        return 2;
    }
    trafficSeeds(argv[1]);
    fileSeeds(argv[1]);
    return 0;
}

// What every handler of the program says it takes, against the answers a unit
// of each variant sends (the simulator's): a whole answer holds what its
// handler takes, and the same answer a byte short does not.

#include <gtest/gtest.h>

#include <cstring>

#include "contract/unit_identity.h"
#include "link/READER.h"
#include "settings/settings_record.h"
#include "shell/features.h"
#include "sim/unit.h"

using namespace wirak;

namespace {

struct Asked {
    uint8_t code;
    std::vector<uint8_t> payload;
};

// A request of each code whose answer a feature handles, with a payload the
// unit takes.
const std::vector<Asked> kRequests = {
    {0x01, {1}},
    {0x02, std::vector<uint8_t>(58, 0)},
    {0x06, {0}},
    {0x07, {0}},
    {0x08, std::vector<uint8_t>(10, 'a')},
    {0x09, {0}},
    {0x0A, std::vector<uint8_t>(48, 0)},
    {0x0B, {}},
    {0x0C, {0, 0}},
    {0x0D, {0}},
    {0x0D, {200}},  // no samples: the status byte alone
    {0x0F, {}},
    {0x13, {}},
    {0x14, {1}},
    {0x15, {1, 0}},
    {0x17, {0, 0, 0, 0}},
    {0x18, {}},
    {0x19, std::vector<uint8_t>(12, 1)},
};

ResponseHandler handlerOf(uint8_t code) {
    for (const FeatureModule* f : programFeatures())
        for (const auto& [c, h] : f->responseHandlers)
            if (c == code) return h;
    return {};
}

// The answer as the synchroniser leaves it for the handlers.
void receive(uint8_t code, const std::vector<uint8_t>& payload) {
    std::memset(ASC1_receive_bufor, 0xEE, sizeof ASC1_receive_bufor);
    ASC1_receive_bufor[0] = static_cast<uint8_t>(payload.size() + 1);
    ASC1_receive_bufor[1] = code;
    std::copy(payload.begin(), payload.end(), ASC1_receive_bufor + 2);
}

}  // namespace

TEST(AnswerLayouts, EveryHandlerTakesWhatAWholeAnswerOfItsVariantHoldsAndNoMore) {
    for (int variant = 1; variant <= 4; ++variant) {
        sim::Unit unit({.number = 5, .variant = variant, .name = "Uklad"}, sim::SteadyClock::now(),
                       1);
        // The settings' own answers follow their record's variant, every other
        // feature the identity the unit reported.
        protection.variant = static_cast<uint8_t>(variant);
        setUnitIdentity({.reported = true, .variant = variant});
        for (const Asked& a : kRequests) {
            SCOPED_TRACE("variant " + std::to_string(variant) + " code " + std::to_string(a.code));
            sim::Request request{.address = 5, .code = a.code};
            request.payloadSize = static_cast<uint8_t>(a.payload.size());
            std::copy(a.payload.begin(), a.payload.end(), request.payloadBytes.begin());
            const sim::Reply reply = unit.handle(request, sim::SteadyClock::now());
            ASSERT_EQ(reply.kind, sim::Reply::Kind::frame);
            const ResponseHandler handler = handlerOf(reply.code);
            ASSERT_TRUE(handler) << "answer code " << int(reply.code);
            ASSERT_TRUE(handler.need);

            receive(reply.code, reply.payload);
            EXPECT_EQ(handler.need(), reply.payload.size()) << "a whole answer is read whole";
            if (reply.payload.empty()) continue;
            std::vector<uint8_t> cut(reply.payload.begin(), reply.payload.end() - 1);
            receive(reply.code, cut);
            EXPECT_GT(handler.need(), cut.size()) << "a byte short is too short";
        }
    }
}

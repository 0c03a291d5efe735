// The Telnet side of a network port, fed bytes as a device server sends them:
// the address of the port directory entry, the line's bytes among the commands,
// the answers to negotiation and the server's confirmations.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/rfc2217.h"

using namespace wirak;
using namespace wirak::telnet;

TEST(Rfc2217Address, OnlyAWholeHostAndPortIsANetworkPort) {
    struct Case {
        std::string address;
        bool ok;
        std::string host;
        int port;
    } cases[] = {
        {"rfc2217://127.0.0.1:2217", true, "127.0.0.1", 2217},
        {"rfc2217://serial-7.local:4001/", true, "serial-7.local", 4001},
        {"rfc2217://[::1]:7000", true, "::1", 7000},
        {"rfc2217://host:0", false, "", 0},
        {"rfc2217://host:65536", false, "", 0},
        {"rfc2217://host:", false, "", 0},
        {"rfc2217://:2217", false, "", 0},
        {"rfc2217://host:22a", false, "", 0},
        {"rfc2217://::1:7000", false, "", 0},  // an IPv6 address needs its brackets
        {"telnet://host:23", false, "", 0},
        {"/dev/ttyUSB0", false, "", 0},
    };
    for (const Case& c : cases) {
        std::string host;
        int port = 0;
        EXPECT_EQ(parseRfc2217Address(c.address, &host, &port), c.ok) << c.address;
        if (c.ok) {
            EXPECT_EQ(host, c.host) << c.address;
            EXPECT_EQ(port, c.port) << c.address;
        }
    }
}

TEST(TelnetDecoder, LineBytesComeOutWholeAcrossCommandsSplitAnywhere) {
    // A frame with 0xFF in it, between a negotiation and a confirmation of the
    // baud rate (whose value holds 0xFF doubled too), as one stream.
    const std::vector<uint8_t> stream = {kIac, kDo,  kComPort, 0xAA,     0x55, 0x03, kIac, kIac,
                                         0x05, kIac, kSb,      kComPort, 101,  0x00, 0x00, kIac,
                                         kIac, 0x00, kIac,     kSe,      0x0E, kIac, kIac};
    const std::vector<uint8_t> line = {0xAA, 0x55, 0x03, 0xFF, 0x05, 0x0E, 0xFF};
    for (size_t split = 0; split <= stream.size(); ++split) {
        Decoder d;
        std::string reply;
        uint8_t out[64];
        size_t n = d.feed(stream.data(), split, out, &reply);
        n += d.feed(stream.data() + split, stream.size() - split, out + n, &reply);
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), line) << "split at " << split;
        EXPECT_TRUE(d.comPortAgreed());
        EXPECT_EQ(d.answers(kSetBaudrate), 1u);
        EXPECT_EQ(d.lastValue(kSetBaudrate), 0x0000FF00u);
        EXPECT_TRUE(reply.empty()) << "an answer to an answer, split at " << split;
    }
}

TEST(TelnetDecoder, OnlyRequestsAreAnsweredAndEchoIsRefused) {
    Decoder d;
    std::string reply;
    uint8_t out[16];
    // The server asks to echo and to use a terminal type: both refused once; its
    // agreement to binary mode (which the client asked for) is not answered.
    const uint8_t asks[] = {kIac, kWill, 1, kIac, kDo, 24, kIac, kDo, kBinary, kIac, kWill, kSga};
    EXPECT_EQ(d.feed(asks, sizeof asks, out, &reply), 0u);
    EXPECT_EQ(reply,
              std::string({char(kIac), char(kDont), char(1), char(kIac), char(kWont), char(24)}));
    // A server that refuses the option is seen as such.
    const uint8_t refuses[] = {kIac, kDont, kComPort};
    reply.clear();
    d.feed(refuses, sizeof refuses, out, &reply);
    EXPECT_TRUE(d.comPortRefused());
    EXPECT_FALSE(d.comPortAgreed());
}

TEST(TelnetEncoding, ZeroXFfIsDoubledInDataAndInCommandValues) {
    const uint8_t data[] = {0x01, 0xFF, 0x02};
    EXPECT_EQ(escapeData(data, 3), std::string({char(1), char(0xFF), char(0xFF), char(2)}));
    const uint8_t baud[] = {0x00, 0x00, 0x4B, 0x00};
    EXPECT_EQ(command(kSetBaudrate, baud, 4),
              std::string({char(kIac), char(kSb), char(kComPort), char(1), char(0), char(0),
                           char(0x4B), char(0), char(kIac), char(kSe)}));
}

// The link against the simulated unit: requests go out through the writer and
// the unit's answers come back through the reader and the synchroniser.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>

#include "link/ERROR.h"
#include "link/INIT.h"
#include "link/READER.h"
#include "link/RS_Radio.h"
#include "link/WRITER.h"
#include "sim/simulator.h"

using namespace wirak;
namespace fs = std::filesystem;

TEST(UnitExchange, RequestsGetTheirAnswersOneAfterAnother) {
    char tmpl[] = "/tmp/wirak-exchange-test-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const fs::path root = tmpl;
    fs::create_directories(root / "run");
    ::setenv("WIRAK_PORT_DIR", (root / "ports").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
    int reports = 0;
    setErrorMessageSink([&](const std::string&, const std::string&) { ++reports; });

    sim::Options options;
    options.units = {{.number = 5, .variant = 4, .name = "Slup 12"}};
    sim::Simulator unit(options);
    ASSERT_TRUE(unit.start());
    ASSERT_TRUE(unit.linkPort(5, (root / "ports").string()));
    ASSERT_TRUE(OpenCommPort(5));
    adres_urzadzenia = 5;

    // As an execution thread does it: reset the receiver, allow the write, queue
    // the frame, wait for the answer and consume it.
    // Each request has an image of its own: the writer reads it while it sends.
    const uint8_t codes[] = {0x0E, 0x01, 0x0E, 0x0E, 0x01};
    uint8_t images[std::size(codes)][kFrameImageSize];
    for (size_t i = 0; i < std::size(codes); ++i) {
        const uint8_t code = codes[i];
        SCOPED_TRACE(static_cast<int>(code));
        uint8_t* image = images[i];
        const size_t n = assembleRequestFrame(code, image);
        resetReceiver();
        WriteAllowed = 1;
        ASSERT_TRUE(
            WriterAddNewNodeTimeout(WriteRequestKind::Block, static_cast<uint32_t>(n), image, 5));
        ASSERT_TRUE(GoodFrameEvent.wait(30000));
        EXPECT_EQ(responseCode(), code);  // both are answered under their own code
        ASC1_odebrano_ramke = 0;
    }
    EXPECT_TRUE(unit.waitForFrames(std::size(codes), std::chrono::seconds(30)));
    const auto heard = unit.receivedFrames();
    ASSERT_EQ(heard.size(), std::size(codes));  // the self-test string is no frame to the unit
    for (size_t i = 0; i < heard.size(); ++i) EXPECT_EQ(heard[i].code, codes[i]);

    EXPECT_TRUE(CloseCommPort());
    EXPECT_EQ(reports, 0);
    unit.stop();
    setErrorMessageSink(nullptr);
    fs::remove_all(root);
}

#include "engine/linkquality.h"

#include "engine/operator.h"

namespace wirak {

void LinkQualityWindow::recordSuccess() {
    if (entries[index] == 0 && count < 10) ++count;
    entries[index] = 1;
    index = (index + 1) % 10;
}

void LinkQualityWindow::recordFailure() {
    if (entries[index] == 1 && count > 0) --count;
    entries[index] = 0;
    index = (index + 1) % 10;
}

void LinkQualityWindow::resetForNewUnit() {
    for (size_t i = 0; i < entries.size(); ++i) entries[i] = i < 5 ? 0 : 1;
    count = 5;
}

void LinkQualityWindow::clear() {
    entries.fill(0);
    count = 0;
}

namespace {
// Guards window; written by the execution threads, the loss handling and the
// shell's port and unit selection.
std::mutex windowMutex;
LinkQualityWindow window;

int countNow() {
    std::lock_guard lock(windowMutex);
    return static_cast<int>(window.count);
}
}  // namespace

void RecordLinkSuccess() {
    std::lock_guard lock(windowMutex);
    window.recordSuccess();
}

void RecordLinkFailure() {
    std::lock_guard lock(windowMutex);
    window.recordFailure();
}

void showLinkQuality() {
    operatorInterface().linkQuality(countNow());
}

void resetLinkQualityForNewUnit() {
    {
        std::lock_guard lock(windowMutex);
        window.resetForNewUnit();
    }
    showLinkQuality();
}

void clearLinkQuality() {
    {
        std::lock_guard lock(windowMutex);
        window.clear();
    }
    showLinkQuality();
}

LinkQualityWindow linkQualitySnapshot() {
    std::lock_guard lock(windowMutex);
    return window;
}

}  // namespace wirak

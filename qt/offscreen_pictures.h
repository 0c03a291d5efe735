#pragma once
// Pictures of graphs for the program without a screen: the headless mode saves
// the same images as the desktop ("Zapisz obraz..."), drawn by the same panels
// and plotting code on Qt's offscreen platform. Qt runs in a thread of its own,
// started by the first picture, so a headless run that saves none never starts it.

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class QCoreApplication;

namespace wirak {

class Runtime;

class OffscreenPictures {
  public:
    explicit OffscreenPictures(Runtime& rt) : rt_(rt) {}
    ~OffscreenPictures();
    OffscreenPictures(const OffscreenPictures&) = delete;
    OffscreenPictures& operator=(const OffscreenPictures&) = delete;

    // The panel's graphs one below the other into `path` (PNG or PDF by its
    // extension), as the desktop's "Zapisz obraz..." writes them: kUiOk, or a
    // negative status when the panel is gone or the file cannot be written.
    // Any thread but Qt's own.
    int save(int panel, const std::vector<int>& graphs, const std::string& path);

  private:
    void start();
    void run();

    Runtime& rt_;
    std::mutex mutex_;  // guards app_ and started_
    std::condition_variable ready_;
    bool started_ = false;
    QCoreApplication* app_ = nullptr;  // Qt's application in its thread, once running
    std::thread thread_;
};

}  // namespace wirak

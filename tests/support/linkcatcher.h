// The links a dialog opens, caught instead of going to the shell for as long as the catcher
// lives (no browser or mail program starts). Links may arrive on any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ui/links.h"

namespace wintest {

class LinkCatcher {
public:
    LinkCatcher() {
        SetLinkSink([this](const std::string& Link) {
            std::lock_guard<std::mutex> lock(lock_);
            links_.push_back(Link);
        });
    }
    ~LinkCatcher() { SetLinkSink(nullptr); }
    LinkCatcher(const LinkCatcher&) = delete;
    LinkCatcher& operator=(const LinkCatcher&) = delete;

    // Every link opened so far, in order.
    std::vector<std::string> Links() const {
        std::lock_guard<std::mutex> lock(lock_);
        return links_;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> links_;
};

}  // namespace wintest

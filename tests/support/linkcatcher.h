// The links a dialog opens, caught instead of going to the shell or the desktop's shell for as
// long as the catcher lives (no browser or mail program starts). Links may arrive on any thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ui/links.h"

namespace wintest {

class LinkCatcher {
public:
    LinkCatcher() {
        SetLinkSink([this](const std::string& Link, TLinkWay Way) {
            std::lock_guard<std::mutex> lock(lock_);
            if (Way == TLinkWay::DesktopShell && !desktopOpens_)
                return false;
            links_.push_back(Link);
            ways_.push_back(Way);
            return true;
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
    // The way each of them went.
    std::vector<TLinkWay> Ways() const {
        std::lock_guard<std::mutex> lock(lock_);
        return ways_;
    }
    // From now on the desktop's shell takes no link, as when no Explorer runs the desktop.
    void RefuseDesktopShell() {
        std::lock_guard<std::mutex> lock(lock_);
        desktopOpens_ = false;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> links_;
    std::vector<TLinkWay> ways_;
    bool desktopOpens_ = true;
};

}  // namespace wintest

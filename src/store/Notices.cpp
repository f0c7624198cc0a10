/*
 * Process-wide notices under one mutex: each distinct text is queued once, then handed over.
 */
#include "Notices.h"

#include <mutex>
#include <set>
#include <utility>

namespace store {

namespace {

std::mutex noticesMutex;
std::vector<std::string> notices;
// Never cleared by takeNotices, so a text taken once is still refused when added later.
std::set<std::string> given;

}  // namespace

void addNotice(std::string notice) {
    const std::lock_guard lock(noticesMutex);
    if (given.insert(notice).second) {
        notices.push_back(std::move(notice));
    }
}

std::vector<std::string> takeNotices() {
    const std::lock_guard lock(noticesMutex);
    return std::exchange(notices, {});
}

}  // namespace store

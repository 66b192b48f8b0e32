#include "kavex2/ServiceState.h"

#include <algorithm>
#include <array>

namespace kavex2 {

namespace {

void toggle(std::int8_t& flag) {
    flag = flag ? 0 : 1;
}

constexpr std::array<const char*, 22> commandNames = {
    "reset",   "left",  "right", "narrower", "wider", "up",     "down", "taller",
    "shorter", "off",   "on",    "mirror",   "video", "trace",  "app",  "phone",
    "locked",  "split", "auto",  "flip",     "save",  "restore"};

}  // namespace

ServiceState::ServiceState(LayoutStore* store) : store_(store) {
    status_.on = 1;
    status_.portraitFrame = defaultFrame(false);
    status_.landscapeFrame = defaultFrame(true);
    if (store_) {
        saved_ = store_->load();
    }
}

CGRect ServiceState::defaultFrame(bool landscape) {
    return landscape ? CGRect{0, 0, 480, 320} : CGRect{0, 0, 320, 480};
}

std::string ServiceState::commandName(int tag) {
    if (tag < 0 || tag >= static_cast<int>(commandNames.size())) {
        return {};
    }
    return commandNames[static_cast<std::size_t>(tag)];
}

CGRect& ServiceState::frame() {
    return landscape_ ? status_.landscapeFrame : status_.portraitFrame;
}

const CGRect& ServiceState::currentFrame() const {
    return landscape_ ? status_.landscapeFrame : status_.portraitFrame;
}

void ServiceState::setFrame(bool landscape, const CGRect& newFrame) {
    landscape_ = landscape;
    frame() = newFrame;
}

// About the centre; a frame shrinks to zero at most.
void ServiceState::resize(float widthChange, float heightChange) {
    CGRect& f = frame();
    widthChange = std::max(widthChange, -std::max(f.width, 0.0f));
    heightChange = std::max(heightChange, -std::max(f.height, 0.0f));
    f.x -= widthChange / 2;
    f.width += widthChange;
    f.y -= heightChange / 2;
    f.height += heightChange;
}

bool ServiceState::apply(int tag) {
    switch (tag) {
        case 0:
            frame() = defaultFrame(landscape_);
            break;
        case 1:
            frame().x -= step;
            break;
        case 2:
            frame().x += step;
            break;
        case 3:
            resize(-step, 0);
            break;
        case 4:
            resize(step, 0);
            break;
        case 5:
            frame().y -= step;
            break;
        case 6:
            frame().y += step;
            break;
        case 7:
            resize(0, step);
            break;
        case 8:
            resize(0, -step);
            break;
        case 9:
            status_.on = 0;
            break;
        case 10:
            status_.on = 1;
            break;
        case 11:
            toggle(status_.mirror);
            break;
        case 12:
            toggle(status_.video);
            break;
        case 13:
            toggle(status_.trace);
            break;
        case 14:
            status_.orientationPolicy = kavex::PolicyApp;
            break;
        case 15:
            status_.orientationPolicy = kavex::PolicyPhone;
            break;
        case 16:
            status_.orientationPolicy = kavex::PolicyLocked;
            break;
        case 17:
            toggle(status_.split);
            break;
        case 18:
            toggle(status_.autoSwitch);
            break;
        case 19:
            toggle(status_.flip);
            break;
        case 20:
            // Kept in memory too, so that a store that cannot write still restores this run.
            saved_ = {status_.portraitFrame, status_.landscapeFrame};
            if (store_) {
                store_->save({status_.portraitFrame, status_.landscapeFrame});
            }
            break;
        case 21:
            if (saved_.portraitFrame) {
                status_.portraitFrame = *saved_.portraitFrame;
            }
            if (saved_.landscapeFrame) {
                status_.landscapeFrame = *saved_.landscapeFrame;
            }
            break;
        default:
            return false;
    }
    return true;
}

}  // namespace kavex2

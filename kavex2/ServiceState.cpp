// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/ServiceState.h"

#include <algorithm>
#include <array>

namespace kavex2 {

namespace {

// Keeps the service's status record and turns each command tag into a change of it. setFrame
// stores a frame and remembers its orientation, and the move, size and reset commands in apply
// then edit the frame that this orientation picks. A save copies both frames to saved_ and passes
// them to the store if there is one. A restore reads saved_ alone, since the store is read just
// once, in the constructor.
void toggle(std::int8_t& flag) {
    flag = flag ? 0 : 1;
}

// The position in this list is the tag's number, so a name put in or moved would mislabel the tags
// after it.
constexpr std::array<const char*, kavex::CommandCount> commandNames = {
    "reset",   "left",  "right", "narrower", "wider", "up",     "down", "taller",
    "shorter", "off",   "on",    "mirror",   "video", "trace",  "app",  "phone",
    "locked",  "split", "auto",  "flip",     "save",  "restore"};

}  // namespace

ServiceState::ServiceState(LayoutStore* store) : store_(store) {
    status_.on = 1;
    status_.portraitFrame = defaultFrame(false);
    status_.landscapeFrame = defaultFrame(true);
    // Loading fills saved_ only: the record keeps the default frames until a restore command
    // copies the saved ones over.
    if (store_) {
        saved_ = store_->load();
    }
}

CGRect ServiceState::defaultFrame(bool landscape) {
    return landscape ? CGRect{0, 0, 480, 320} : CGRect{0, 0, 320, 480};
}

std::string ServiceState::commandName(int tag) {
    // The sign is tested first, because a negative tag cast to size_t would become a huge index.
    if (tag < 0 || tag >= static_cast<int>(commandNames.size())) {
        return {};
    }
    return commandNames[static_cast<std::size_t>(tag)];
}

CGRect& ServiceState::frame() {
    return kavex::storedFrame(status_, landscape_);
}

const CGRect& ServiceState::currentFrame() const {
    return kavex::storedFrame(status_, landscape_);
}

void ServiceState::setFrame(bool landscape, const CGRect& newFrame) {
    // The orientation has to change before frame() is called, or the new frame would overwrite the
    // other orientation's.
    landscape_ = landscape;
    frame() = newFrame;
}

// About the centre; a frame shrinks to zero at most.
void ServiceState::resize(float widthChange, float heightChange) {
    CGRect& f = frame();
    // Limits a shrink to the size that is left: with a width of 2, a change of -4 becomes -2. A
    // width already at or below zero gives a limit of 0, so it cannot shrink further but can still
    // grow.
    widthChange = std::max(widthChange, -std::max(f.width, 0.0f));
    heightChange = std::max(heightChange, -std::max(f.height, 0.0f));
    // Half the change goes to each side: x = 10 and width = 20 widened by 4 give x = 8 and width =
    // 24, with the centre still at 20.
    f.x -= widthChange / 2;
    f.width += widthChange;
    f.y -= heightChange / 2;
    f.height += heightChange;
}

bool ServiceState::apply(int tag) {
    switch (tag) {
        case kavex::TagReset:
            frame() = defaultFrame(landscape_);
            break;
        case kavex::TagLeft:
            // Moves have no bounds: one step left from x = 0 gives -4.
            frame().x -= step;
            break;
        case kavex::TagRight:
            frame().x += step;
            break;
        case kavex::TagNarrower:
            resize(-step, 0);
            break;
        case kavex::TagWider:
            resize(step, 0);
            break;
        case kavex::TagUp:
            frame().y -= step;
            break;
        case kavex::TagDown:
            frame().y += step;
            break;
        case kavex::TagTaller:
            resize(0, step);
            break;
        case kavex::TagShorter:
            resize(0, -step);
            break;
        case kavex::TagOff:
            status_.on = 0;
            break;
        case kavex::TagOn:
            status_.on = 1;
            break;
        case kavex::TagMirror:
            toggle(status_.mirror);
            break;
        case kavex::TagVideo:
            toggle(status_.video);
            break;
        case kavex::TagTrace:
            toggle(status_.trace);
            break;
        case kavex::TagApp:
            status_.orientationPolicy = kavex::PolicyApp;
            break;
        case kavex::TagPhone:
            status_.orientationPolicy = kavex::PolicyPhone;
            break;
        case kavex::TagLocked:
            status_.orientationPolicy = kavex::PolicyLocked;
            break;
        case kavex::TagSplit:
            toggle(status_.split);
            break;
        case kavex::TagAuto:
            toggle(status_.autoSwitch);
            break;
        case kavex::TagFlip:
            toggle(status_.flip);
            break;
        case kavex::TagSave:
            // Kept in memory too, so that a store that cannot write still restores this run.
            saved_ = {status_.portraitFrame, status_.landscapeFrame};
            if (store_) {
                store_->save({status_.portraitFrame, status_.landscapeFrame});
            }
            break;
        case kavex::TagRestore:
            // A frame that was neither loaded nor saved leaves the current one as it is.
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

// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>
#include <string>

#include "service/Command.h"
#include "service/TunerStatus.h"

namespace kavex2 {

using kavex::CGRect;
using kavex::TunerStatus;

// The two frames that a save keeps and a restore brings back.
struct Layout {
    CGRect portraitFrame;
    CGRect landscapeFrame;
    bool operator==(const Layout&) const = default;
};

// What a store gives back: each frame on its own, so that one that cannot be read costs only
// itself.
struct SavedLayout {
    std::optional<CGRect> portraitFrame;
    std::optional<CGRect> landscapeFrame;
};

// Where saved layouts outlive the process.
class LayoutStore {
public:
    virtual ~LayoutStore() = default;
    virtual SavedLayout load() = 0;
    // False when the layout could not be kept; the store reports why.
    virtual bool save(const Layout& layout) = 0;
};

// The service's record and what every command does to it.
class ServiceState {
public:
    static constexpr float step = 4;

    // Reads the last saved layout from the store, if any.
    explicit ServiceState(LayoutStore* store = nullptr);

    const TunerStatus& status() const { return status_; }
    // The orientation of the last frame command; portrait until one arrives.
    bool landscape() const { return landscape_; }
    const CGRect& currentFrame() const;

    void setFrame(bool landscape, const CGRect& frame);
    // Carries out the command of a button tag; false for a tag outside 0..21.
    bool apply(int tag);

    static CGRect defaultFrame(bool landscape);
    // "reset", "left", ... for log lines; empty for an unknown tag.
    static std::string commandName(int tag);

private:
    CGRect& frame();
    void resize(float widthChange, float heightChange);

    TunerStatus status_{};
    bool landscape_ = false;
    LayoutStore* store_;
    SavedLayout saved_;
};

}  // namespace kavex2

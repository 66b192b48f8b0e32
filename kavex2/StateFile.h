// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

#include "kavex2/ServiceState.h"

namespace kavex2 {

// Saved layouts in a small JSON file, replaced whole or not at all on every save. Each frame is
// kept twice: as readable numbers, and as its 16 bytes in hex, which read back bit for bit (NaN and
// the infinities included, which JSON numbers cannot hold).
class StateFile : public LayoutStore {
public:
    explicit StateFile(QString directory);

    // $XDG_STATE_HOME/kavex2, or ~/.local/state/kavex2 when that is unset or relative.
    static QString defaultDirectory();

    QString path() const;
    SavedLayout load() override;
    bool save(const Layout& layout) override;

private:
    void failed(const QString& why);

    QString directory_;
    bool failing_ = false;
};

}  // namespace kavex2

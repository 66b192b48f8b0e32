// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <map>

namespace kavex::qt {

// A held key repeats under X as a release and a press. Qt marks such a pair as a repeat only
// when the press is already queued behind the release, and X's pace decides that: many repeats
// then come as a real release and a new press. Here the server is asked on each release whether
// the key is still down: if it is, the release is dropped and the press that follows is passed
// on marked as a repeat, so that a hold lasts exactly as long as the key is down, at whatever
// rate and delay the server repeats. Off X it does nothing.
class KeyRepeat : public QObject {
public:
    explicit KeyRepeat(QObject* parent = nullptr);
    ~KeyRepeat() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Native key codes whose release was dropped because the key stayed down, with the time of
    // that release: the repeat's press comes with the same time.
    std::map<quint32, quint64> repeating_;
};

}  // namespace kavex::qt

// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace kavex2 {

// The screen cast's restore token, kept in the service's state folder beside the layouts. With it
// a later start shares the same monitor without asking the user again. The token lets whoever
// holds it capture the screen, so the file is readable by its owner only.
class RestoreToken {
public:
    explicit RestoreToken(QString directory);

    QString path() const;
    // The stored token, or an empty string when there is none or the file cannot be read.
    QString load() const;
    // Replaces the stored token whole; an empty token removes the file. False, with a line on
    // standard error, when it cannot be written: the next start then asks the user again.
    bool save(const QString& token) const;

private:
    QString directory_;
};

}  // namespace kavex2

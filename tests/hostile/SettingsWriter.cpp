// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Writes the settings through QtSettings as fast as it can, for ever, so that a test can kill it
// at any moment. Prints one line once the first write-through is done.
//   kavex-settings-writer FILE
#include <cstdio>

#include "qt/QtSettings.h"
#include "tests/hostile/WriterFields.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    kavex::qt::QtSettings settings(QString::fromLocal8Bit(argv[1]));
    bool told = false;
    for (int run = settings.integerForKey("run") + 1;; ++run) {
        settings.setInteger("run", run);
        settings.setArray("nagInfo", kavex::hostile::writerFields(run));
        settings.synchronize();
        if (!told) {
            std::printf("writing\n");
            std::fflush(stdout);
            told = true;
        }
    }
}

# SPDX-FileCopyrightText: 2026 The KavexTuner authors
# SPDX-License-Identifier: GPL-3.0-or-later

# The panel's sources, for the build and for the fuzz project (fuzz/CMakeLists.txt), relative to
# KAVEX_ROOT. A new file joins by being listed here.

# What the panel and the reference service both speak: the status record, the command tags, the
# notification names, the geometry types; and the one way both replace a file they keep.
set(KAVEX_PROTOCOL_SOURCES
    platform/Geometry.cpp platform/Geometry.h
    platform/ReplaceFile.cpp platform/ReplaceFile.h
    service/Command.h
    service/Notifications.h
    service/TunerStatus.h)

# The panel's logic, without Qt and without the process entry.
set(KAVEX_LOGIC_SOURCES
    platform/AddressSchemes.h platform/OwnTexts.cpp platform/OwnTexts.h platform/Platform.h
    app/KavexTunerViewController.h app/Launch.cpp app/SettingsKeys.h
    service/ServiceLink.cpp service/ServiceLink.h
    panel/ControlButtons.cpp panel/HelpTexts.h panel/LiveStatus.cpp panel/StatusDisplay.cpp
    frame/SizeView.cpp frame/SizeView.h frame/TouchGestures.cpp
    info/InformationPage.cpp
    reminder/DonationReminder.cpp reminder/ReminderFile.cpp reminder/ReminderFile.h)

list(TRANSFORM KAVEX_PROTOCOL_SOURCES PREPEND ${KAVEX_ROOT}/)
list(TRANSFORM KAVEX_LOGIC_SOURCES PREPEND ${KAVEX_ROOT}/)

# The logic links no Qt, so a Qt header there does not even compile; an include of the adapter
# or of the shared Qt library would, as long as that header itself held no Qt, so it is refused
# here.
foreach(source IN LISTS KAVEX_PROTOCOL_SOURCES KAVEX_LOGIC_SOURCES)
    file(STRINGS ${source} adapter_includes REGEX "^#include +[<\"](qt/|qtcommon/|Q)")
    if(adapter_includes)
        message(FATAL_ERROR "${source} includes the Qt adapter or Qt: ${adapter_includes}")
    endif()
endforeach()
